// kzd01ctl blink MAC: make one unit blink its power LED, to find it physically.
#include <string>

#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "option_operations.h"
#include "unit_search.h"
#include "verb.h"

namespace kzd::cli {

namespace {

int RunBlink(const GlobalOptions& options, const std::string& macText) {
  PollLoop waits;
  StopOnInterrupt(waits);
  UnitLink comm;
  comm.UseDeadlineTimer(waits);
  MemoryDeviceListView list;
  const DeviceNode* unit = nullptr;
  std::string refusal;
  if (const int status = SelectUnitForOption(comm, waits, list, options, macText, unit, refusal);
      status != kExitDone) {
    if (options.json && !refusal.empty()) {
      PrintJson(UnitOutcomeJson(list, *unit, "failed", refusal));
    }
    return status;
  }
  // As in the GUI, whether the unit blinked is not judged: "completed" is the request sent
  // and its reply awaited.
  BlinkPowerLed(comm, list, [] {});
  waits.Run();
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  if (options.json) {
    PrintJson(UnitOutcomeJson(list, *unit, "completed", ""));
  }
  return kExitDone;
}

}  // namespace

Verb AddBlinkVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand("blink", "Make a unit blink its power LED");
  auto macText = std::make_shared<std::string>();
  command->add_option("mac", *macText, "The unit's MAC address, 02:00:00:01:02:03")
      ->type_name("MAC")
      ->required();
  return {command, [&options, macText] { return RunBlink(options, *macText); }};
}

}  // namespace kzd::cli

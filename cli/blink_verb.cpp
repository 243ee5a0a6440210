// kzd01ctl blink MAC: make one unit blink its power LED, to find it physically.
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
  if (const int status = SelectUnitForOption(comm, waits, list, options, macText);
      status != kExitDone) {
    return status;
  }
  // As in the GUI, whether the unit blinked is not judged.
  BlinkPowerLed(comm, list, [] {});
  waits.Run();
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  return kExitDone;
}

}  // namespace

Verb AddBlinkVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand("blink", "Make a unit blink its power LED");
  auto macText = std::make_shared<std::string>();
  command->add_option("mac", *macText, "The unit's MAC address, 02:00:00:01:02:03")->required();
  return {command, [&options, macText] { return RunBlink(options, *macText); }};
}

}  // namespace kzd::cli

// kzd01ctl selfcheck MAC: the unit's self check, printed line for line as the report box
// holds it.
#include <string>
#include <vector>

#include "ansi_text.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "option_operations.h"
#include "phase_timing.h"
#include "unit_search.h"
#include "verb.h"

namespace kzd::cli {

namespace {

int RunSelfCheckVerb(const GlobalOptions& options, const std::string& macText) {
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
      nlohmann::ordered_json out = UnitOutcomeJson(list, *unit, "failed", refusal);
      out["report"] = nlohmann::ordered_json::array();
      PrintJson(out);
    }
    return status;
  }
  PhaseTiming timing(options.timings, "selfcheck");
  std::wstring report;
  RunSelfCheck(comm, list, [&report](const std::wstring& done) { report = done; });
  waits.Run();
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  timing.Stop();
  // The report's lines end in CR LF for the report box; the terminal takes plain LF.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find(L"\r\n", start);
    lines.push_back(Utf8FromWide(report.substr(start, end - start)));
    start = end == std::wstring::npos ? report.size() : end + 2;
  }
  const bool passed = SelfCheckPassed(report);
  if (options.json) {
    // The report box's lines as they are, the verdict the exit status gives beside them.
    nlohmann::ordered_json out = UnitOutcomeJson(list, *unit, passed ? "passed" : "failed", "");
    out["report"] = lines;
    PrintJson(out);
  } else {
    for (const std::string& line : lines) {
      PrintLine(line);
    }
  }
  return passed ? kExitDone : kExitFailed;
}

}  // namespace

Verb AddSelfCheckVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "selfcheck", "Run a unit's self check (EEPROM, FlashROM, RM module, power source)");
  auto macText = std::make_shared<std::string>();
  command->add_option("mac", *macText, "The unit's MAC address, 02:00:00:01:02:03")
      ->type_name("MAC")
      ->required();
  return {command, [&options, macText] { return RunSelfCheckVerb(options, *macText); }};
}

}  // namespace kzd::cli

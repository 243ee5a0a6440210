// kzd01ctl apply PLAN [--dry-run] [--jobs N]: commission many units from one plan, the list
// `search --csv` printed and then edited. Everything is checked before anything is written;
// units whose values match already are left alone; the report tells what became of each.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include "address_text.h"
#include "ansi_text.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "plan_check.h"
#include "plan_reader.h"
#include "setting_step_names.h"
#include "terminal_text.h"
#include "unit_listing.h"
#include "unit_search.h"
#include "unit_setting.h"
#include "units_progress_bar.h"
#include "verb.h"

namespace kzd::cli {

namespace {

// How many settings may run at once: a full /24 of units at most.
constexpr int kMaxJobs = 254;
constexpr int kDefaultJobs = 32;

struct ApplyOptions {
  std::string planPath;
  bool dryRun = false;
  int jobs = kDefaultJobs;
};

// What became of one unit of the plan.
struct UnitReport {
  std::string mac;
  std::string name;     // as the list shows it after the setting, escaped
  std::string outcome;  // "completed", "failed", "unchanged", or "not run" after a signal
  std::string message;  // the setting's final message, on one line
};

// A setting runs without messages on the terminal: its final message goes into the report.
class SilentProgressView final : public ProgressView {
 public:
  void SetProgress(int) override {}
  void ShowMessage(const std::wstring&, int) override {}
  void End(int) override {}
};

std::optional<std::string> ReadPlanText(const std::string& path) {
  if (path == "-") {
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return file.bad() ? std::nullopt : std::optional<std::string>(text.str());
}

std::string ShownName(const MemoryDeviceListView& list, const DeviceNode& unit) {
  std::wstring name = list.CellText(unit.number, kColumnName);
  name.erase(name.find_last_not_of(L' ') + 1);
  return TerminalText(name);
}

// Texts in it are escaped already; ASCII only, as every JSON the tool prints.
void PrintAsciiJson(const nlohmann::ordered_json& value) {
  std::cout << value.dump(2, ' ', /*ensure_ascii=*/true) << '\n';
}

// Each unit with what would change: a block per unit in the text form.
void PrintChanges(const std::vector<PlannedUnit>& units, const MemoryDeviceListView& list,
                  bool json) {
  if (json) {
    auto out = nlohmann::ordered_json::array();
    for (const PlannedUnit& planned : units) {
      auto changes = nlohmann::ordered_json::array();
      for (const FieldChange& change : planned.changes) {
        changes.push_back(
            {{"field", change.field}, {"before", change.before}, {"after", change.after}});
      }
      out.push_back({{"mac", MacText(planned.unit->unitMac)},
                     {"name", ShownName(list, *planned.unit)},
                     {"changes", changes}});
    }
    PrintAsciiJson(out);
    return;
  }
  for (const PlannedUnit& planned : units) {
    if (planned.changes.empty()) {
      PrintLine(UnitText(list, *planned.unit) + ": unchanged");
      continue;
    }
    PrintLine(UnitText(list, *planned.unit) + ":");
    std::vector<std::vector<std::string>> lines;
    for (const FieldChange& change : planned.changes) {
      lines.push_back({"  " + change.field, change.before, "->", change.after});
    }
    std::cout << AlignedTable(lines);
  }
}

void PrintReport(const std::vector<UnitReport>& reports, bool json) {
  if (json) {
    auto out = nlohmann::ordered_json::array();
    for (const UnitReport& report : reports) {
      out.push_back({{"mac", report.mac},
                     {"name", report.name},
                     {"outcome", report.outcome},
                     {"message", report.message}});
    }
    PrintAsciiJson(out);
    return;
  }
  std::vector<std::vector<std::string>> lines = {{"Unit", "Name", "Outcome", "Message"}};
  for (const UnitReport& report : reports) {
    lines.push_back({report.mac, report.name, report.outcome, report.message});
  }
  std::cout << AlignedTable(lines);
}

// Sets one unit of the plan with the single-unit setting and reports how it ended: completed,
// or failed with the message a single setting shows; "interrupted" with the step a signal
// stopped it at.
UnitReport SetPlannedUnit(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                          const PlannedUnit& planned) {
  SilentProgressView silent;
  const UnitSettingOutcome outcome =
      RunUnitSetting(comm, waits, list, *planned.unit, planned.values, silent);
  UnitReport report{MacText(planned.unit->unitMac), ShownName(list, *planned.unit), "", ""};
  if (outcome.interruptedAt) {
    report.outcome = "interrupted";
    report.message = "at the step: " + SettingStepName(*outcome.interruptedAt);
  } else {
    report.outcome = outcome.result == SettingResult::kCompleted ? "completed" : "failed";
    report.message = MessageOnOneLine(outcome.message);
  }
  return report;
}

int RunApply(const GlobalOptions& options, const ApplyOptions& apply) {
  const std::optional<std::string> text = ReadPlanText(apply.planPath);
  if (!text) {
    PrintMessage("cannot read the plan " + apply.planPath);
    return kExitBadInput;
  }
  // The plan's form is refused before the search takes its seconds.
  const Plan plan = ReadPlan(*text);
  for (const PlanRefusal& refusal : plan.refusals) {
    PrintMessage(refusal.row == 0 ? "plan: " + refusal.message
                                  : std::string(plan.rowName) + " " + std::to_string(refusal.row) +
                                        ": " + refusal.message);
  }
  if (!plan.refusals.empty()) {
    PrintMessage("nothing was written");
    return kExitBadInput;
  }

  PollLoop waits;
  StopOnInterrupt(waits);
  UnitLink comm;
  comm.UseDeadlineTimer(waits);
  MemoryDeviceListView list;
  if (const int status = RunSearch(comm, list, options); status != kExitDone) {
    return status;
  }
  const PlanCheck check = CheckPlan(plan, comm, waits, list);
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  for (const std::string& refusal : check.refusals) {
    PrintMessage(refusal);
  }
  if (!check.refusals.empty()) {
    PrintMessage("nothing was written");
    return kExitBadInput;
  }
  if (apply.dryRun) {
    PrintChanges(check.units, list, options.json);
    return kExitDone;
  }

  int toDo = 0;
  for (const PlannedUnit& planned : check.units) {
    toDo += planned.changes.empty() ? 0 : 1;
  }
  std::vector<UnitReport> reports;
  bool failed = false;
  bool interrupted = false;
  {
    UnitsProgressBar bar(toDo, stderr);
    int done = 0;
    // One unit after another for now; --jobs bounds how many may run at once.
    for (const PlannedUnit& planned : check.units) {
      if (planned.changes.empty()) {
        reports.push_back(
            {MacText(planned.unit->unitMac), ShownName(list, *planned.unit), "unchanged", ""});
        continue;
      }
      if (interrupted) {
        reports.push_back(
            {MacText(planned.unit->unitMac), ShownName(list, *planned.unit), "not run", ""});
        continue;
      }
      const UnitReport report = SetPlannedUnit(comm, waits, list, planned);
      reports.push_back(report);
      if (report.outcome == "interrupted") {
        bar.Clear();
        PrintMessage("interrupted while setting " + UnitText(list, *planned.unit) + " " +
                     report.message);
        interrupted = true;
        continue;
      }
      failed = failed || report.outcome != "completed";
      bar.SetDone(++done);
    }
  }
  PrintReport(reports, options.json);
  if (interrupted) {
    return InterruptedExitStatus();
  }
  return failed ? kExitFailed : kExitDone;
}

}  // namespace

Verb AddApplyVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "apply",
      "Set many units from a plan: the list search --csv (or --json) printed, edited; "
      "every row is checked before anything is written");
  auto apply = std::make_shared<ApplyOptions>();
  command
      ->add_option("plan", apply->planPath,
                   "The plan: a CSV or JSON file, or - to read it from stdin")
      ->required();
  command->add_flag("--dry-run", apply->dryRun,
                    "Check the plan and print what would change on each unit; write nothing");
  command
      ->add_option("--jobs", apply->jobs,
                   "Set at most N units at once (1 to " + std::to_string(kMaxJobs) + ")")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxJobs));
  return {command, [&options, apply] { return RunApply(options, *apply); }};
}

}  // namespace kzd::cli

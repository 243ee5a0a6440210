// kzd01ctl apply PLAN [--dry-run] [--jobs N] [--rounds N] [--full-search]: commission many
// units from one plan, the list
// `search --csv` printed and then edited. Everything is checked before anything is written;
// units whose values match already are left alone; the report tells what became of each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "address_text.h"
#include "ansi_text.h"
#include "applied_report.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "journal.h"
#include "phase_timing.h"
#include "plan_check.h"
#include "plan_reader.h"
#include "poll_setting_host.h"
#include "setting_runner.h"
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
// A unit whose setting failed is set again, up to this many rounds in all.
constexpr int kDefaultRounds = 4;
constexpr int kMaxRounds = 10;

struct ApplyOptions {
  std::string planPath;
  bool dryRun = false;
  int jobs = kMaxJobs;  // every changed unit at once
  int rounds = kDefaultRounds;
  bool fullSearch = false;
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
    PrintJson(out);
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
                     {"message", report.message},
                     {"rounds", report.rounds}});
    }
    PrintJson(out);
    return;
  }
  std::vector<std::vector<std::string>> lines = {{"Unit", "Name", "Outcome", "Message"}};
  for (const UnitReport& report : reports) {
    lines.push_back({report.mac, report.name, report.outcome, report.message});
  }
  std::cout << AlignedTable(lines);
  if (const std::string again = SetAgainSummary(reports); !again.empty()) {
    PrintLine(again);
  }
}

// Sets the units side by side on the loop until every job has ended or a caught SIGINT or
// SIGTERM leaves the running ones where they are.
std::vector<SettingJobOutcome> SetUnits(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                                        std::vector<SettingJob> jobs, int maxJobs, int rounds,
                                        const std::function<void(std::size_t)>& ended) {
  PollSettingHost host(waits);
  SettingRunner runner(host, comm.OwnSocket(), comm, list, std::move(jobs), maxJobs, rounds,
                       [] { return InterruptSignal() != 0; });
  runner.Start(ended, nullptr);
  while (!runner.Finished()) {
    waits.RunOnce(PollLoop::Clock::time_point::max());
    // The loop wakes on the signal: the units are left at the step they are at now.
    runner.CheckStop();
  }
  return runner.Outcomes();
}

// The plan read and its form checked; false once the refusals are printed. The plan's form
// is refused before the search takes its seconds.
bool ReadApplyPlan(const std::string& path, Plan& plan) {
  const std::optional<std::string> text = ReadPlanText(path);
  if (!text) {
    PrintMessage("cannot read the plan " + path);
    return false;
  }
  plan = ReadPlan(*text);
  for (const PlanRefusal& refusal : plan.refusals) {
    PrintMessage(refusal.row == 0 ? "plan: " + refusal.message
                                  : std::string(plan.rowName) + " " + std::to_string(refusal.row) +
                                        ": " + refusal.message);
  }
  if (!plan.refusals.empty()) {
    PrintMessage("nothing was written");
    return false;
  }
  return true;
}

// The plan checked against the units found, probes included; kExitDone with the check, else
// the status after printing why.
int CheckAppliedPlan(const Plan& plan, UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                     std::optional<PlanCheck>& checked) {
  CheckPlan(plan, comm, waits, list, [&checked](PlanCheck done) { checked = std::move(done); });
  waits.Run();
  if (InterruptSignal() != 0 || !checked) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  for (const std::string& refusal : checked->refusals) {
    PrintMessage(refusal);
  }
  if (!checked->refusals.empty()) {
    PrintMessage("nothing was written");
    return kExitBadInput;
  }
  return kExitDone;
}

// Prints what became of each unit of the plan and returns the exit status it makes.
int ReportApplied(const PlanCheck& check, const PlanJobs& planJobs,
                  const std::vector<SettingJobOutcome>& outcomes, const MemoryDeviceListView& list,
                  bool json) {
  const std::vector<UnitReport> reports = AppliedReports(check, planJobs, outcomes, list);
  bool failed = false;
  bool interrupted = false;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].outcome == "interrupted") {
      PrintMessage("interrupted while setting " + UnitText(list, *check.units[i].unit) + " " +
                   reports[i].message);
      interrupted = true;
    }
    failed = failed || reports[i].outcome == "failed";
  }
  PrintReport(reports, json);
  if (interrupted) {
    return InterruptedExitStatus();
  }
  return failed ? kExitFailed : kExitDone;
}

// One journal line for each unit that was set (not for those never started).
void RecordSettings(std::vector<JournalEntry>& entries,
                    const std::vector<SettingJobOutcome>& outcomes) {
  Journal journal;
  const auto now = std::chrono::system_clock::now();
  for (std::size_t job = 0; job < outcomes.size() && job < entries.size(); ++job) {
    if (!outcomes[job].started) {
      continue;
    }
    EndEntry(entries[job], outcomes[job].setting, now);
    if (const std::string told = journal.Record(entries[job]); !told.empty()) {
      PrintMessage(told);
    }
  }
}

int RunApply(const GlobalOptions& options, const ApplyOptions& apply) {
  Plan plan;
  if (!ReadApplyPlan(apply.planPath, plan)) {
    return kExitBadInput;
  }
  PollLoop waits;
  StopOnInterrupt(waits);
  UnitLink comm;
  comm.UseDeadlineTimer(waits);
  MemoryDeviceListView list;
  const SearchPace pace = apply.fullSearch ? SearchPace::kFivePasses : SearchPace::kQuick;
  if (const int status = RunSearch(comm, list, options, SearchReading::kDrainWaiting, pace);
      status != kExitDone) {
    return status;
  }
  std::optional<PlanCheck> check;
  if (const int status = CheckAppliedPlan(plan, comm, waits, list, check); status != kExitDone) {
    return status;
  }
  if (apply.dryRun) {
    PrintChanges(check->units, list, options.json);
    return kExitDone;
  }
  const PlanJobs planJobs = JobsOf(*check);
  std::vector<JournalEntry> entries;
  for (std::size_t i = 0; i < check->units.size(); ++i) {
    if (!check->units[i].changes.empty()) {
      entries.push_back(StartEntry(list, *check->units[i].unit, check->units[i].changes));
    }
  }
  std::vector<SettingJobOutcome> outcomes;
  {
    UnitsProgressBar bar(static_cast<int>(planJobs.jobs.size()), stderr);
    int done = 0;
    PhaseTiming timing(options.timings, "apply");
    outcomes = SetUnits(comm, waits, list, planJobs.jobs, apply.jobs, apply.rounds,
                        [&](std::size_t) { bar.SetDone(++done); });
    timing.Stop("units=" + std::to_string(planJobs.jobs.size()));
    if (InterruptSignal() != 0) {
      bar.Clear();
    }
  }
  RecordSettings(entries, outcomes);
  return ReportApplied(*check, planJobs, outcomes, list, options.json);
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
      ->type_name("PLAN")
      ->required();
  command->add_flag("--dry-run", apply->dryRun,
                    "Check the plan and print what would change on each unit; write nothing");
  command
      ->add_option("--jobs", apply->jobs,
                   "Set at most N units at once, 1 to " + std::to_string(kMaxJobs) + " (default " +
                       std::to_string(kMaxJobs) + ": every changed unit at once)")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxJobs));
  command
      ->add_option("--rounds", apply->rounds,
                   "Set a unit whose setting failed again, up to N rounds in all, 1 to " +
                       std::to_string(kMaxRounds) + " (default " + std::to_string(kDefaultRounds) +
                       ")")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxRounds));
  command->add_flag("--full-search", apply->fullSearch,
                    "Search with the five full passes rather than ending once a pass finds "
                    "nothing new");
  return {command, [&options, apply] { return RunApply(options, *apply); }};
}

}  // namespace kzd::cli

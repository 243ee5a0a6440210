/*
 * Turns the outcomes of an applied plan into reports in the plan's order. AppliedReports marks
 * units without changes itself and sends the others through ReportOf with their job's outcome.
 * Names come from the list's rows at the time of the call.
 */
#include "applied_report.h"

#include <algorithm>

#include "address_text.h"
#include "setting_step_names.h"
#include "terminal_text.h"
#include "unit_report_text.h"

namespace kzd {

std::string ShownName(const DeviceListView& list, const DeviceNode& unit) {
  std::wstring name = list.CellText(unit.number, kColumnName);
  // For an all-blank name the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  name.erase(name.find_last_not_of(L' ') + 1);
  return TerminalText(name);
}

UnitReport ReportOf(const DeviceListView& list, const DeviceNode& unit,
                    const SettingJobOutcome& outcome) {
  UnitReport report{MacText(unit.unitMac), ShownName(list, unit), "", "", outcome.rounds};
  if (outcome.setting.interruptedAt) {
    report.outcome = "interrupted";
    report.message = "at the step: " + SettingStepName(*outcome.setting.interruptedAt);
  } else if (!outcome.started && outcome.setting.message.empty()) {
    report.outcome = "not run";
  } else {
    report.outcome = outcome.setting.result == SettingResult::kCompleted ? "completed" : "failed";
    report.message = MessageOnOneLine(outcome.setting.message);
  }
  return report;
}

std::vector<UnitReport> AppliedReports(const PlanCheck& check, const PlanJobs& planJobs,
                                       const std::vector<SettingJobOutcome>& outcomes,
                                       const DeviceListView& list) {
  std::vector<UnitReport> reports;
  for (std::size_t i = 0; i < check.units.size(); ++i) {
    const PlannedUnit& planned = check.units[i];
    if (planned.changes.empty()) {
      reports.push_back(
          {MacText(planned.unit->unitMac), ShownName(list, *planned.unit), "unchanged", ""});
    } else {
      // jobOf runs parallel to check.units and is read only for units with changes; at() throws on
      // an index outside the outcomes.
      reports.push_back(ReportOf(list, *planned.unit, outcomes.at(planJobs.jobOf[i])));
    }
  }
  return reports;
}

// Rounds of 1, 3 and 2 give "2 units, in 3 rounds at most"; the text is empty when no unit needed
// a second round.
std::string SetAgainSummary(const std::vector<UnitReport>& reports) {
  int again = 0;
  int rounds = 0;
  for (const UnitReport& report : reports) {
    again += report.rounds > 1 ? 1 : 0;
    rounds = std::max(rounds, report.rounds);
  }
  if (again == 0) {
    return "";
  }
  return "set again after a failure: " + std::to_string(again) + (again == 1 ? " unit" : " units") +
         ", in " + std::to_string(rounds) + " rounds at most";
}

}  // namespace kzd

// What became of each unit of an applied plan, in the words kzd01ctl apply reports and the
// GUI's apply window shows: "completed", "failed" (with the message a single setting shows),
// "unchanged", "interrupted" (with the step it was stopped at) or "not run".
#pragma once

#include <string>
#include <vector>

#include "device_list_view.h"
#include "plan_check.h"
#include "setting_runner.h"

namespace kzd {

struct UnitReport {
  std::string mac;
  std::string name;     // as the list shows it, escaped
  std::string outcome;  // one of the words above
  std::string message;  // the setting's final message, on one line
  int rounds = 0;       // how often the setting ran
};

// The unit's name as the list shows it, without trailing blanks, escaped for a terminal.
std::string ShownName(const DeviceListView& list, const DeviceNode& unit);

UnitReport ReportOf(const DeviceListView& list, const DeviceNode& unit,
                    const SettingJobOutcome& outcome);

// One report per unit of the checked plan, in the plan's order; `outcomes` are the runner's
// for planJobs.jobs.
std::vector<UnitReport> AppliedReports(const PlanCheck& check, const PlanJobs& planJobs,
                                       const std::vector<SettingJobOutcome>& outcomes,
                                       const DeviceListView& list);

// "set again after a failure: 3 units, in 2 rounds at most", or "" when no unit was.
std::string SetAgainSummary(const std::vector<UnitReport>& reports);

}  // namespace kzd

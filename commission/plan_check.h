// The check of a whole plan against the units the search found, before anything is written.
//
// Each row goes through what `kzd01ctl set` does with its options: the cells that differ from
// the list become the options, the setting form loaded with the unit's current values takes
// them with its rules and messages, and its commit computes the values the setting writes.
// Then the plan as a whole: a MAC no unit answered, two rows with the same new address, a new
// address that a listed unit holds and keeps, addresses that go round (a swap), and, probed
// all at once, a new address another
// host answers. A row that passes has its values and what they change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "deadline_timer.h"
#include "device_list_view.h"
#include "plan_reader.h"
#include "setting_runner.h"
#include "setting_values.h"
#include "unit_changes.h"
#include "unit_link.h"

namespace kzd {

struct PlannedUnit {
  const DeviceNode* unit = nullptr;
  SettingValues values;
  std::vector<FieldChange> changes;  // empty: the unit holds the plan's values already
  // Units (indexes in PlanCheck::units) that hold the address this one moves to and move
  // away themselves: they are set first.
  std::vector<std::size_t> after;
};

// Why one row of the plan cannot be written.
struct RowRefusal {
  int row = 0;  // as PlanRow::row counts
  std::string mac;
  std::string message;
};

struct PlanCheck {
  std::vector<PlannedUnit> units;  // in the plan's order; complete only without refusals
  // "line 3, 00:00:5E:00:53:01: why", one per refused row, in the plan's order.
  std::vector<std::string> refusals;
  // The same refusals, in parts.
  std::vector<RowRefusal> refusedRows;
};

// The settings a checked plan makes: a job for each unit that changes, in the plan's order,
// each after the units whose address it takes over. jobOf[i] is the job of check.units[i]
// when that unit changes.
struct PlanJobs {
  std::vector<SettingJob> jobs;
  std::vector<std::size_t> jobOf;
};
PlanJobs JobsOf(const PlanCheck& check);

// Asks the network about new addresses (network order) all at once; `done` gets one result
// per address, in their order, as ProbeAddresses gives them.
using AddressesProbe = std::function<void(const std::vector<std::uint32_t>& addressesNetOrder,
                                          std::function<void(std::vector<int> results)> done)>;

// The units must be in comm.Devices() and their rows in `list`, as the search left them.
// Every check but the probe runs before this returns; the probe of the new addresses waits on
// `probeTimer`, and `done` gets the check then (or at once when nothing is to be probed).
// `plan` must outlive the check.
void CheckPlan(const Plan& plan, UnitLink& comm, DeadlineTimer& probeTimer, DeviceListView& list,
               std::function<void(PlanCheck check)> done);
// The same with the probe given: ProbeAddresses on a timer, or a test's own answers.
void CheckPlan(const Plan& plan, UnitLink& comm, const AddressesProbe& probe, DeviceListView& list,
               std::function<void(PlanCheck check)> done);

}  // namespace kzd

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

#include <string>
#include <vector>

#include "memory_device_list_view.h"
#include "plan_reader.h"
#include "poll_loop.h"
#include "setting_values.h"
#include "unit_changes.h"
#include "unit_link.h"

namespace kzd::cli {

struct PlannedUnit {
  const DeviceNode* unit = nullptr;
  SettingValues values;
  std::vector<FieldChange> changes;  // empty: the unit holds the plan's values already
  // Units (indexes in PlanCheck::units) that hold the address this one moves to and move
  // away themselves: they are set first.
  std::vector<std::size_t> after;
};

struct PlanCheck {
  std::vector<PlannedUnit> units;  // in the plan's order; complete only without refusals
  // "line 3, 00:00:5E:00:53:01: why", one per refused row, in the plan's order.
  std::vector<std::string> refusals;
};

// The units must be in comm.Devices() and their rows in `list`, as the search left them.
// Probes run on `waits`.
PlanCheck CheckPlan(const Plan& plan, UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list);

}  // namespace kzd::cli

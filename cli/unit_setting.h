// The setting of one unit as `kzd01ctl set` runs it: the unit's row selected and the link
// pointed at the unit, then the setting sequence on a real-time step timer until it ends.
#pragma once

#include "memory_device_list_view.h"
#include "poll_loop.h"
#include "progress_view.h"
#include "setting_outcome.h"
#include "setting_values.h"
#include "unit_link.h"
#include "unit_report_text.h"

namespace kzd::cli {

// `progress` is shown the sequence's progress and messages. The unit's record and row are
// brought up to date as the sequence does. A caught SIGINT or SIGTERM stops it between steps,
// and the outcome then tells the step.
UnitSettingOutcome RunUnitSetting(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                                  const DeviceNode& unit, const SettingValues& values,
                                  ProgressView& progress);

}  // namespace kzd::cli

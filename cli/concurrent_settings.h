// The settings of many units side by side on the one PC socket, as `kzd01ctl apply` runs them.
//
// Each unit gets its own channel of the link's socket, its own link with its own reply-wait
// timer on the shared poll loop, and its own setting sequence with its own step timer: the
// same steps, retries, waits and read-backs as a single setting, and the same final message.
// One unit's failure leaves the others running.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "datagram_port.h"
#include "memory_device_list_view.h"
#include "poll_loop.h"
#include "setting_values.h"
#include "unit_link.h"
#include "unit_setting.h"

namespace kzd::cli {

struct SettingJob {
  const DeviceNode* unit = nullptr;  // a record of comm.Devices()
  SettingValues values;
  // Jobs (indexes) that must complete before this one starts: the units whose address this
  // one takes over. When one of them does not complete, this one is not written at all.
  std::vector<std::size_t> after;
};

struct SettingJobOutcome {
  bool started = false;  // false: a signal came first, or a job it waited for failed
  UnitSettingOutcome setting;
};

// Runs every job, at most `maxJobs` at once, over `port` (the socket comm's search used) on
// `waits`, which watches the port's demultiplexer meanwhile; the unit records are comm's. `ended`
// is told each job's index as it ends. A caught SIGINT or SIGTERM stops the lot: the running ones
// tell the step they were at, the rest do not start.
std::vector<SettingJobOutcome> RunSettingJobs(DatagramPort& port, UnitLink& comm, PollLoop& waits,
                                              MemoryDeviceListView& list,
                                              const std::vector<SettingJob>& jobs, int maxJobs,
                                              const std::function<void(std::size_t)>& ended);

}  // namespace kzd::cli

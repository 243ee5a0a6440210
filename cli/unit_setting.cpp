#include "unit_setting.h"

#include "realtime_step_timer.h"

namespace kzd::cli {

UnitSettingOutcome RunUnitSetting(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                                  const DeviceNode& unit, const SettingValues& values,
                                  ProgressView& progress) {
  // The sequence takes the selected row as the unit's and writes through the link's unit.
  list.Select(unit.number);
  comm.AddressUnit(unit);
  RealTimeStepTimer timer(&waits);
  KeepingProgressView keeping(progress);
  SettingSequence sequence(comm, timer, keeping, list, values);
  sequence.Start();
  UnitSettingOutcome outcome;
  outcome.interruptedAt =
      timer.Run([&](int id) { sequence.OnTimer(id); }, [&] { return keeping.ended; });
  if (!outcome.interruptedAt) {
    outcome.result = sequence.Outcome().result;
    outcome.message = keeping.lastMessage;
  }
  return outcome;
}

}  // namespace kzd::cli

#include "unit_setting.h"

#include "address_text.h"
#include "realtime_step_timer.h"
#include "terminal_text.h"

namespace kzd::cli {

std::string UnitText(const DeviceListView& list, const DeviceNode& unit) {
  std::wstring name = list.CellText(unit.number, kColumnName);
  name.erase(name.find_last_not_of(L' ') + 1);
  return MacText(unit.unitMac) + " (" + TerminalText(name) + ")";
}

std::string MessageOnOneLine(const std::wstring& text) {
  std::wstring line;
  for (const wchar_t ch : text) {
    if (ch != L'\n') {
      line += ch;
    } else if (!line.empty() && line.back() != L' ') {
      line += L' ';
    }
  }
  line.erase(line.find_last_not_of(L' ') + 1);
  return TerminalText(line);
}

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

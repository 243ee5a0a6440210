#include "unit_changes.h"

#include <arpa/inet.h>

#include "address_text.h"
#include "setting_sequence.h"
#include "terminal_text.h"
#include "value_names.h"

namespace kzd {

namespace {

std::wstring WithoutTrailingBlanks(std::wstring text) {
  text.erase(text.find_last_not_of(L' ') + 1);
  return text;
}

}  // namespace

std::vector<FieldChange> UnitChanges(const DeviceListView& list, const DeviceNode& unit,
                                     const SettingValues& values) {
  std::vector<FieldChange> changes;
  const auto add = [&](int column, const std::wstring& after, bool changed) {
    const std::wstring before = list.CellText(unit.number, column);
    if (changed || before != after) {
      changes.push_back(
          {TerminalText(kDeviceColumnHeadings[column]), TerminalText(before), TerminalText(after)});
    }
  };
  // Names are padded to 16 characters; the padding is no change.
  const std::wstring nameBefore = WithoutTrailingBlanks(list.CellText(unit.number, kColumnName));
  const std::wstring nameAfter = WithoutTrailingBlanks(values.newName);
  if (nameBefore != nameAfter) {
    changes.push_back({"Name", TerminalText(nameBefore), TerminalText(nameAfter)});
  }
  const auto dotted = [](std::uint32_t hostOrder) {
    const std::string text = DottedText(htonl(hostOrder));
    return std::wstring(text.begin(), text.end());
  };
  add(kColumnIp, dotted(values.newIp), htonl(values.newIp) != unit.ipAddress);
  add(kColumnMask, dotted(values.newMask), htonl(values.newMask) != unit.subnetMask);
  // A unit that did not report its radio setting keeps it: the setting writes none.
  if (unit.infoUnsupported != 0) {
    return changes;
  }
  const std::wstring location =
      unit.newFirmware ? LocationName(values.location) : BandLocationName(values.bandCode);
  add(kColumnLocation, location, unit.newFirmware && values.location != unit.location);
  add(kColumnTargetTx, TargetTxTextAfterSetting(location, values.targetTx, unit.newFirmware),
      // Newer firmware takes its plan as Target TX flags, older firmware as a band code.
      unit.newFirmware ? values.targetTx != unit.targetTx : values.bandCode != unit.bandCode);
  add(kColumnRemoteCh, RemoteChList(values.remoteCh),
      values.remoteCh != unit.remoteCh || values.customCh != unit.customCh);
  return changes;
}

}  // namespace kzd

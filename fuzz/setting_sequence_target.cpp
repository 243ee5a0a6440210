// A whole setting sequence on a listed unit, against whatever the unit answers. It must end
// by itself within a bounded time with exactly one of its messages, address every request to
// the unit, and change the unit's record and row only when it reports success.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "fake_clock.h"
#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "recording_progress_view.h"
#include "setting_sequence.h"

namespace kzd::fuzz {

namespace {

constexpr int kMaxTicks = 5000;
// Every retry group is bounded, the Custom flag rewrites too: well under this.
constexpr long long kMaxSettingMs = 40000;

const wchar_t* const kMessages[] = {kSettingDoneMessage, kMaskFailedMessage, kNameFailedMessage,
                                    kRemoteFailedMessage, kIpFailedMessage};

// An octet as the form may hold it: plain or with leading zeros.
std::wstring OctetText(std::uint8_t value, bool padded) {
  std::wstring text = std::to_wstring(value);
  if (padded) {
    text.insert(0, 3 - text.size(), L'0');
  }
  return text;
}

SettingValues ValuesFrom(FuzzInput& input) {
  SettingValues values;
  const std::vector<std::uint8_t> name = input.Bytes(kNameSize);
  for (std::size_t i = 0; i < kNameSize; ++i) {
    values.newName +=
        i < name.size() && name[i] >= 0x20 && name[i] < 0x7F ? static_cast<wchar_t>(name[i]) : L' ';
  }
  const std::uint8_t layout = input.Byte();
  values.newIp = input.Long();
  const unsigned int prefix = 1 + input.Byte() % 31;
  values.newMask = ~((1u << (32 - prefix)) - 1);
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned int shift = 24 - 8 * static_cast<unsigned int>(i);
    values.ipOctetText[i] = OctetText(static_cast<std::uint8_t>(values.newIp >> shift), layout & 1);
    values.maskOctetText[i] =
        OctetText(static_cast<std::uint8_t>(values.newMask >> shift), layout & 2);
  }
  values.bandCode = input.Byte();
  values.remoteCh = input.Byte();
  values.customCh = input.Byte();
  values.location = input.Byte();
  values.targetTx = input.Byte();
  values.selectedItem = 0;
  return values;
}

bool SameRecord(const DeviceNode& a, const DeviceNode& b) {
  return std::memcmp(a.name, b.name, sizeof a.name) == 0 &&
         std::memcmp(a.unitMac, b.unitMac, sizeof a.unitMac) == 0 && a.ipAddress == b.ipAddress &&
         a.subnetMask == b.subnetMask && a.location == b.location && a.targetTx == b.targetTx &&
         a.bandCode == b.bandCode && a.remoteCh == b.remoteCh &&
         std::memcmp(a.version, b.version, sizeof a.version) == 0 &&
         a.infoUnsupported == b.infoUnsupported && a.newFirmware == b.newFirmware;
}

}  // namespace

int FuzzSettingSequence(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  FuzzEndpoint endpoint(input);
  UnitLink comm(endpoint);
  comm.SetPcSide(kPcMac, "", "");
  MemoryDeviceListView list;

  // The unit as the search left it: newer firmware, older firmware, or one that refused its
  // device information.
  const std::uint8_t form = input.Byte() % 3;
  test::ListedUnit unit;
  unit.newFirmware = form == 0;
  if (form == 2) {
    unit.location = kUnknownText;
    unit.targetTxCell = kUnknownText;
  }
  test::ListOnly(unit, comm, list);
  if (form == 2) {
    list.SetCellText(0, kColumnVersion, kOldVersionText);
  }
  const SettingValues values = ValuesFrom(input);
  test::AddressTarget(comm, test::kListedUnitMac, htonl(test::kListedUnitIpHostOrder));
  const DeviceNode before = *comm.Devices().head;
  const auto rowBefore = list.Rows()[0];

  test::FakeClock clock;
  test::RecordingProgressView progress(&clock);
  SettingSequence sequence(comm, clock, progress, list, values);
  sequence.Start();
  const int ticks = clock.Run([&](int id) { sequence.OnTimer(id); }, kMaxTicks);
  Check(ticks < kMaxTicks && clock.Idle() && progress.endResult == kEndOk,
        "a setting ends by itself");
  Check(clock.Now() <= kMaxSettingMs, "a setting ends in bounded time");
  Check(progress.messages.size() == 1, "a setting shows exactly one message");
  const auto& message = progress.messages.front();
  Check(std::find(std::begin(kMessages), std::end(kMessages), message.text) != std::end(kMessages),
        "the message is one of the setting's own");
  const bool done = message.text == kSettingDoneMessage;
  Check(message.kind == (done ? kMsgInformation : kMsgFailure), "the icon fits the outcome");
  for (const auto& sent : endpoint.sends) {
    Check(std::equal(std::begin(test::kListedUnitMac), std::end(test::kListedUnitMac),
                     sent.bytes.begin() + kOffsetReceiverMac),
          "every setting request is addressed to the unit");
  }

  const DeviceNode& after = *comm.Devices().head;
  if (!done) {
    // A Custom flag the unit confirmed is kept; nothing else changes.
    Check(SameRecord(before, after), "a failed setting leaves the record as it was");
    Check(list.Rows()[0].cells == rowBefore.cells, "a failed setting leaves the row as it was");
    return 0;
  }
  Check(after.ipAddress == htonl(values.newIp) && after.subnetMask == htonl(values.newMask),
        "the record takes the address and mask the unit confirmed");
  Check(list.Rows()[0].cells[kColumnIp] == std::to_wstring(values.newIp >> 24) + L"." +
                                               std::to_wstring((values.newIp >> 16) & 0xFF) + L"." +
                                               std::to_wstring((values.newIp >> 8) & 0xFF) + L"." +
                                               std::to_wstring(values.newIp & 0xFF),
        "the row shows the new address");
  Check(list.Rows()[0].cells[kColumnName] == values.newName, "the row shows the new name");
  return 0;
}

}  // namespace kzd::fuzz

#include "option_operations.h"

#include <cstdio>
#include <cstring>

namespace kzd {

namespace {

void AddressUnit(CKZDComm& comm, const DeviceNode& unit) {
  std::memcpy(comm.targetMac, unit.unitMac, kMacSize);
  comm.targetIp = unit.ipAddress;
}

std::wstring RefusedLine(const wchar_t* test, std::uint8_t code) {
  wchar_t line[64];
  std::swprintf(line, std::size(line), L"%ls ... NG!(ErrCode 0x%02X)\r\n", test, code);
  return line;
}

// The line a test adds for a reader result: its pass line, the refusal with the unit's error
// code, 0xFF when no reply came in time, and nothing for the remaining faults.
std::wstring TestLine(const CKZDComm& comm, const wchar_t* test, int result,
                      const std::wstring& passed) {
  if (result >= 0) {
    return passed;
  }
  if (result == kResultRefused) {
    return RefusedLine(test, comm.replyFrame.Data()[0]);
  }
  if (result == kResultTimeout) {
    return RefusedLine(test, 0xFF);
  }
  return {};
}

struct SelfTest {
  const wchar_t* name;
  bool (CKZDComm::*send)();
  int (CKZDComm::*read)();
};

}  // namespace

const DeviceNode* SelectedUnit(const CKZDComm& comm, const CDeviceListView& list) {
  const int row = list.SelectedRow();
  if (row < 0) {
    return nullptr;
  }
  return comm.deviceList.NodeByNumber(static_cast<std::uint16_t>(row));
}

bool IsUnitReachable(CKZDComm& comm, const DeviceNode& unit) {
  AddressUnit(comm, unit);
  if (!comm.SendPowerSourceRead()) {
    return false;
  }
  if (comm.WaitReply(kReplyWaitUs, CMD_POWER_SOURCE) <= 0 || comm.replyFrame.DataLength() != 1) {
    return false;
  }
  const std::uint8_t source = comm.replyFrame.Data()[0];
  return source == kPowerSourceAc || source == kPowerSourcePoe;
}

void BlinkPowerLed(CKZDComm& comm, const CDeviceListView& list) {
  const DeviceNode* unit = SelectedUnit(comm, list);
  if (unit == nullptr) {
    return;
  }
  AddressUnit(comm, *unit);
  if (comm.SendLedBlink()) {
    comm.WaitReply(kReplyWaitUs, CMD_LED_BLINK);
  }
}

std::wstring RunSelfCheck(CKZDComm& comm, const CDeviceListView& list) {
  const DeviceNode* unit = SelectedUnit(comm, list);
  if (unit == nullptr) {
    return {};
  }
  std::wstring report = L"Self Check Start!\r\n";
  AddressUnit(comm, *unit);

  static constexpr SelfTest kTests[] = {
      {L"EEPROM test", &CKZDComm::SendEepromTest, &CKZDComm::ReadEepromTestReply},
      {L"FlashROM test", &CKZDComm::SendFlashRomTest, &CKZDComm::ReadFlashRomTestReply},
      {L"RM module test", &CKZDComm::SendRmModuleTest, &CKZDComm::ReadRmModuleTestReply},
  };
  for (const SelfTest& test : kTests) {
    const int result = (comm.*test.send)() ? (comm.*test.read)() : kResultTimeout;
    report += TestLine(comm, test.name, result, std::wstring(test.name) + L" ... OK!\r\n");
  }

  // A request that could not be sent reads as one that got no reply in time.
  const int power = comm.SendPowerSourceRead() ? comm.ReadPowerSourceReply() : kResultTimeout;
  const bool poe = power >= 0 && comm.replyFrame.Data()[0] == kPowerSourcePoe;
  report += TestLine(comm, L"Power Source test", power,
                     poe ? L"Power Source is PoE!\r\n" : L"Power Source is AC!\r\n");

  report += L"Self Check Complete!\r\n";
  return report;
}

bool SelfCheckPassed(const std::wstring& report) {
  std::size_t lines = 0;
  for (std::size_t at = report.find(L"\r\n"); at != std::wstring::npos;
       at = report.find(L"\r\n", at + 2)) {
    ++lines;
  }
  return lines == 6 && report.find(L"NG!") == std::wstring::npos;
}

}  // namespace kzd

/*
 * Runs the reachability probe, the power LED blink and the self check over a UnitLink. Each points
 * the link at its unit with AddressUnit before sending, and goes on in the callback that receives
 * the reply's result. The done callback is also called when no unit is found or the request cannot
 * be sent, so a caller can wait for it in those cases too. The self check chains its tests through
 * such callbacks into one text report, which SelfCheckPassed judges.
 */
#include "option_operations.h"

#include <cstdio>
#include <memory>

namespace kzd {

namespace {

// The code is printed as two hex digits, so 0xFF gives "EEPROM test ... NG!(ErrCode 0xFF)".
std::wstring RefusedLine(const wchar_t* test, std::uint8_t code) {
  wchar_t line[64];
  std::swprintf(line, std::size(line), L"%ls ... NG!(ErrCode 0x%02X)\r\n", test, code);
  return line;
}

// The line a test adds for a reader result: its pass line, the refusal with the unit's error
// code, 0xFF when no reply came in time, and nothing for the remaining faults.
std::wstring TestLine(const UnitLink& comm, const wchar_t* test, int result,
                      const std::wstring& passed) {
  if (result >= 0) {
    return passed;
  }
  if (result == kResultRefused) {
    return RefusedLine(test, comm.ReplyDataByte());
  }
  if (result == kResultTimeout) {
    return RefusedLine(test, 0xFF);
  }
  return {};
}

// A test as data: its name in the report and the link's methods that send the request and read the
// reply, so RunTest handles every test alike.
struct SelfTest {
  const wchar_t* name;
  bool (UnitLink::*send)();
  void (UnitLink::*read)(WaitDone);
};

constexpr SelfTest kSelfTests[] = {
    {L"EEPROM test", &UnitLink::SendEepromTest, &UnitLink::ReadEepromTestReply},
    {L"FlashROM test", &UnitLink::SendFlashRomTest, &UnitLink::ReadFlashRomTestReply},
    {L"RM module test", &UnitLink::SendRmModuleTest, &UnitLink::ReadRmModuleTestReply},
    {L"Power Source test", &UnitLink::SendPowerSourceRead, &UnitLink::ReadPowerSourceReply},
};

// One self check: the tests in order, each sent and its reply awaited before the next.
class SelfCheckRun : public std::enable_shared_from_this<SelfCheckRun> {
 public:
  SelfCheckRun(UnitLink& comm, std::function<void(const std::wstring&)> done)
      : comm_(comm), done_(std::move(done)) {}

  // Needs an object owned by a shared_ptr, as shared_from_this requires. Indexes 0 to 3 each run a
  // test and lead to the next; index 4 closes the report and hands it over.
  void RunTest(std::size_t index) {
    if (index == std::size(kSelfTests)) {
      report_ += L"Self Check Complete!\r\n";
      done_(report_);
      return;
    }
    const SelfTest& test = kSelfTests[index];
    // A request that could not be sent reads as one that got no reply in time.
    if (!(comm_.*test.send)()) {
      AddLine(index, kResultTimeout);
      RunTest(index + 1);
      return;
    }
    (comm_.*test.read)([self = shared_from_this(), index](int result) {
      // The captured self keeps the run alive until the reply comes, since RunSelfCheck holds no
      // pointer to it after returning.
      self->AddLine(index, result);
      self->RunTest(index + 1);
    });
  }

  std::wstring report_ = L"Self Check Start!\r\n";

 private:
  void AddLine(std::size_t index, int result) {
    const SelfTest& test = kSelfTests[index];
    std::wstring passed = std::wstring(test.name) + L" ... OK!\r\n";
    // This test's pass line names the supply given by the reply's data byte. After a failure the
    // text chosen here goes unused, because TestLine returns passed only for results of 0 or more.
    if (test.send == &UnitLink::SendPowerSourceRead) {
      const bool poe = result >= 0 && comm_.ReplyDataByte() == kPowerSourcePoe;
      passed = poe ? L"Power Source is PoE!\r\n" : L"Power Source is AC!\r\n";
    }
    report_ += TestLine(comm_, test.name, result, passed);
  }

  UnitLink& comm_;
  std::function<void(const std::wstring&)> done_;
};

}  // namespace

const DeviceNode* SelectedUnit(const UnitLink& comm, const DeviceListView& list) {
  const int row = list.SelectedRow();
  if (row < 0) {
    return nullptr;
  }
  return comm.Devices().NodeByNumber(static_cast<std::uint16_t>(row));
}

void IsUnitReachable(UnitLink& comm, const DeviceNode& unit, CheckDone done) {
  comm.AddressUnit(unit);
  if (!comm.SendPowerSourceRead()) {
    done(false);
    return;
  }
  // A result of 0 counts as unreachable here, whereas TestLine takes it as a pass.
  comm.ReadPowerSourceReply([done = std::move(done)](int result) { done(result > 0); });
}

void BlinkPowerLed(UnitLink& comm, const DeviceListView& list, std::function<void()> done) {
  const DeviceNode* unit = SelectedUnit(comm, list);
  if (unit == nullptr) {
    done();
    return;
  }
  comm.AddressUnit(*unit);
  if (!comm.SendLedBlink()) {
    done();
    return;
  }
  // The result is dropped, so done says that the wait has ended, not that the unit obeyed.
  comm.WaitReply(kReplyWaitUs, kCommandLedBlink, [done = std::move(done)](int) { done(); });
}

void RunSelfCheck(UnitLink& comm, const DeviceListView& list,
                  std::function<void(const std::wstring& report)> done) {
  const DeviceNode* unit = SelectedUnit(comm, list);
  if (unit == nullptr) {
    done({});
    return;
  }
  comm.AddressUnit(*unit);
  std::make_shared<SelfCheckRun>(comm, std::move(done))->RunTest(0);
}

bool SelfCheckPassed(const std::wstring& report) {
  std::size_t lines = 0;
  for (std::size_t at = report.find(L"\r\n"); at != std::wstring::npos;
       at = report.find(L"\r\n", at + 2)) {
    ++lines;
  }
  // A full report has a start line, four test lines and a closing line. A fault for which TestLine
  // adds nothing leaves 5, so the count catches what the NG! search cannot; an empty report has 0.
  return lines == 6 && report.find(L"NG!") == std::wstring::npos;
}

}  // namespace kzd

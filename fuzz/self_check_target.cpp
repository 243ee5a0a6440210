// Self check, LED blink and the reachability check of the option dialog, against whatever the
// unit answers. The report must keep its frame and its line forms whatever came back, each
// operation must send its requests to the unit's own address, and a blink waits once.
#include <arpa/inet.h>

#include <algorithm>
#include <cwctype>

#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "option_operations.h"
#include "sync_link.h"

namespace kzd::fuzz {

namespace {

constexpr std::wstring_view kStart = L"Self Check Start!\r\n";
constexpr std::wstring_view kComplete = L"Self Check Complete!\r\n";
// The index is the test number TestOfLine returns. FuzzSelfCheck expects the four requests in this
// same order.
constexpr const wchar_t* kTestNames[] = {L"EEPROM test", L"FlashROM test", L"RM module test",
                                         L"Power Source test"};

bool IsUpperHex(wchar_t ch) {
  return (ch >= L'0' && ch <= L'9') || (ch >= L'A' && ch <= L'F');
}

// The line's test (0 to 3), or -1 when the line has none of the report's forms.
int TestOfLine(std::wstring_view line) {
  // The power source test reports which source it found, so its good results are two fixed lines
  // and the OK form below is left to tests 0 to 2.
  if (line == L"Power Source is AC!" || line == L"Power Source is PoE!") {
    return 3;
  }
  for (int test = 0; test < 4; ++test) {
    const std::wstring name = kTestNames[test];
    if (line.substr(0, name.size()) != name) {
      continue;
    }
    const std::wstring_view rest = line.substr(name.size());
    if (test < 3 && rest == L" ... OK!") {
      return test;
    }
    constexpr std::wstring_view ng = L" ... NG!(ErrCode 0x";
    // Behind the NG text come exactly three characters, two upper-case hex digits and the bracket,
    // as in "0A)". The size is compared first, which keeps the two digit indexes in range.
    if (rest.size() == ng.size() + 3 && rest.substr(0, ng.size()) == ng &&
        IsUpperHex(rest[ng.size()]) && IsUpperHex(rest[ng.size() + 1]) && rest.back() == L')') {
      return test;
    }
  }
  return -1;
}

void CheckReport(const std::wstring& report) {
  // The two frame texts cannot overlap, so a report that passes is at least as long as both
  // together and the size subtraction below cannot wrap.
  Check(report.starts_with(kStart) && report.ends_with(kComplete),
        "a report opens and closes with its frame lines");
  std::wstring_view body(report);
  body = body.substr(kStart.size(), body.size() - kStart.size() - kComplete.size());
  int lastTest = -1;
  while (!body.empty()) {
    const std::size_t end = body.find(L"\r\n");
    Check(end != std::wstring_view::npos, "every line ends with CR LF");
    const int test = TestOfLine(body.substr(0, end));
    // A line of unknown form gives -1 and fails here too, since lastTest starts at -1. Lines for
    // tests 0, 2, 3 pass, as a test may be missing, while 1, 1 or 2, 1 fail.
    Check(test > lastTest, "at most one line per test, in test order");
    lastTest = test;
    body.remove_prefix(end + 2);
  }
}

// The endpoint's list of sends grows over the whole input, so `from` is its size before the
// operation under check.
void CheckRequests(const FuzzEndpoint& endpoint, std::size_t from,
                   const std::vector<std::uint8_t>& commands) {
  Check(endpoint.sends.size() - from == commands.size(), "the operation sends its requests");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& sent = endpoint.sends[from + i];
    Check(sent.bytes[kOffsetCommand] == commands[i], "the requests go in their order");
    Check(sent.address == htonl(test::kListedUnitIpHostOrder), "to the unit's own address");
    Check(std::equal(std::begin(test::kListedUnitMac), std::end(test::kListedUnitMac),
                     sent.bytes.begin() + kOffsetReceiverMac),
          "and carry the unit's MAC");
  }
}

}  // namespace

// Each round takes one byte that picks an operation and its conditions, and the endpoint works
// from the same input. The link, the list and the recorded sends and waits carry over from round
// to round.
int FuzzSelfCheck(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  FuzzEndpoint endpoint(input);
  UnitLink comm(endpoint);
  comm.SetPcSide(kPcMac, "", "");
  MemoryDeviceListView list;
  test::ListOnly(test::ListedUnit{}, comm, list);
  while (!input.Empty()) {
    const std::uint8_t op = input.Byte();
    endpoint.failSends = (op & 0x80) != 0;
    list.Select((op & 0x40) != 0 ? -1 : 0);
    const bool selected = list.SelectedRow() == 0;
    const std::size_t sendsBefore = endpoint.sends.size();
    const std::size_t waitsBefore = endpoint.waits.size();
    // The remainder is taken of the whole byte, flag bits included: 0x40 is a blink without a
    // selection, 0x80 a reachability check with failing sends, 0xC0 a self check with both.
    switch (op % 3) {
      case 0: {
        const std::wstring report = test::RunSelfCheckNow(comm, list);
        if (!selected) {
          Check(report.empty(), "no unit, no report");
          break;
        }
        CheckReport(report);
        // With failing sends only the report's form is checked, not the requests.
        if (!endpoint.failSends) {
          CheckRequests(endpoint, sendsBefore,
                        {kCommandEepromTest, kCommandFlashRomTest, kCommandRmModuleTest,
                         kCommandPowerSource});
        }
        break;
      }
      case 1:
        test::BlinkPowerLedNow(comm, list);
        if (selected && !endpoint.failSends) {
          CheckRequests(endpoint, sendsBefore, {kCommandLedBlink});
          // A skipped frame may cost one more wait, hence the bound of one plus the skip limit.
          // The first wait must be the full kReplyWaitUs.
          Check(endpoint.waits.size() - waitsBefore <= 1 + kMaxSkippedFrames &&
                    endpoint.waits[waitsBefore] == kReplyWaitUs,
                "a blink waits once for its reply");
        }
        break;
      default:
        // This takes the unit's record directly instead of the selected row, which is why the
        // check after the switch leaves this operation out. Only a positive answer is checked.
        if (test::IsUnitReachableNow(comm, *comm.Devices().head)) {
          Check(comm.LastWaitResult() > 0 && comm.LastReply().DataLength() == 1 &&
                    (comm.LastReply().Data()[0] == kPowerSourceAc ||
                     comm.LastReply().Data()[0] == kPowerSourcePoe),
                "reachable means a power source reply came back");
        }
        break;
    }
    if (!selected && op % 3 != 2) {
      Check(endpoint.sends.size() == sendsBefore, "no unit, no request");
    }
  }
  return 0;
}

}  // namespace kzd::fuzz

/*
 * Runs the option commands against a scripted endpoint and checks the text they report, the
 * requests they send and the waits they make. The fixture holds one unit twice, as a record in
 * comm's device list and as the selected row of the list view. A test queues the unit's replies
 * first, then runs the operation through a test helper, and last reads what the endpoint recorded.
 * A request with no queued reply times out.
 */
#include "option_operations.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "listed_unit.h"
#include "memory_device_list_view.h"
#include "scripted_endpoint.h"
#include "sync_link.h"

namespace kzd {
namespace {

using test::Mac;
using test::ScriptedEndpoint;
using Bytes = std::vector<std::uint8_t>;

const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
const std::uint32_t kUnitIp = inet_addr("10.0.0.20");

class OptionOperationsTest : public ::testing::Test {
 protected:
  // The row gets only its MAC cell, and that text spells the bytes of kUnit. Both must change
  // together, or the selected row and the record would describe different units.
  OptionOperationsTest() : comm(endpoint) {
    comm.SetPcSide(kPc, "", "");
    DeviceNode record;
    std::copy(kUnit.begin(), kUnit.end(), record.unitMac);
    std::copy(kPc.begin(), kPc.end(), record.pcMac);  // the PC side it was found on
    record.ipAddress = kUnitIp;
    comm.Devices().Append(record);
    list.InsertRow(0);
    list.SetCellText(0, kColumnMac, L"02:00:00:01:02:03");
    list.Select(0);
  }

  void Reply(std::uint8_t command, const Bytes& data, std::uint8_t kind = kKindAccepted) {
    endpoint.QueueReply(kUnit, kPc, kind, command, data);
  }

  // Besides collecting the command bytes, this checks that each recorded send went to the unit's
  // own IP address and MAC. It reads everything recorded so far, so a test that loops has to clear
  // the sends first.
  std::vector<std::uint8_t> Commands() const {
    std::vector<std::uint8_t> commands;
    for (const auto& sent : endpoint.sends) {
      commands.push_back(sent.bytes[kOffsetCommand]);
      EXPECT_EQ(sent.destinationMode, kDestinationOneUnit);
      EXPECT_EQ(sent.destinationAddress, kUnitIp);
      EXPECT_TRUE(std::equal(kUnit.begin(), kUnit.end(), sent.bytes.begin() + kOffsetReceiverMac));
    }
    return commands;
  }

  // comm is constructed from endpoint, and members are constructed in the order they are declared,
  // so endpoint has to stay above it.
  ScriptedEndpoint endpoint;
  UnitLink comm;
  MemoryDeviceListView list;
};

TEST_F(OptionOperationsTest, AHealthyPoeUnitGivesSixLinesInTestOrder) {
  Reply(kCommandEepromTest, {0xFF});
  Reply(kCommandFlashRomTest, {0xFF});
  Reply(kCommandRmModuleTest, {0xFF});
  Reply(kCommandPowerSource, {kPowerSourcePoe});
  const std::wstring report = test::RunSelfCheckNow(comm, list);
  EXPECT_TRUE(SelfCheckPassed(report));
  EXPECT_EQ(report,
            L"Self Check Start!\r\n"
            L"EEPROM test ... OK!\r\n"
            L"FlashROM test ... OK!\r\n"
            L"RM module test ... OK!\r\n"
            L"Power Source is PoE!\r\n"
            L"Self Check Complete!\r\n");
  EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{kCommandEepromTest, kCommandFlashRomTest,
                                                   kCommandRmModuleTest, kCommandPowerSource}));
  EXPECT_EQ(endpoint.waits, (std::vector<long>(4, kReplyWaitUs)));
}

TEST_F(OptionOperationsTest, SilentOrUnreachableUnitGivesFourNgLines) {
  const char* const kFourNg =
      "Self Check Start!\r\n"
      "EEPROM test ... NG!(ErrCode 0xFF)\r\n"
      "FlashROM test ... NG!(ErrCode 0xFF)\r\n"
      "RM module test ... NG!(ErrCode 0xFF)\r\n"
      "Power Source test ... NG!(ErrCode 0xFF)\r\n"
      "Self Check Complete!\r\n";
  const std::wstring expected(kFourNg, kFourNg + std::strlen(kFourNg));
  const std::wstring report = test::RunSelfCheckNow(comm, list);  // every wait times out
  EXPECT_EQ(report, expected);
  EXPECT_FALSE(SelfCheckPassed(report));
  EXPECT_EQ(endpoint.sends.size(), 4u);

  // The first run left its waits behind, so they are cleared below. An empty list afterwards shows
  // that a request that could not leave is not waited for, although it is reported with the same
  // 0xFF as silence.
  endpoint.failSends = true;  // nothing can be sent
  endpoint.waits.clear();
  EXPECT_EQ(test::RunSelfCheckNow(comm, list), expected);
  EXPECT_TRUE(endpoint.waits.empty());
}

// A refusal gives an NG line with the unit's data byte as its code, while an accepted reply with a
// wrong byte or length gives no line at all. Here that leaves two test lines between start and
// end, four in all, so the check does not pass.
TEST_F(OptionOperationsTest, RefusalsCarryTheUnitsCodeAndOtherFaultsLeaveNoLine) {
  Reply(kCommandEepromTest, {0x00});                   // wrong data byte: no line
  Reply(kCommandFlashRomTest, {0x0A}, /*kind=*/0x00);  // refused with code 0x0A
  Reply(kCommandRmModuleTest, {0xFF, 0xFF});           // wrong length: no line
  Reply(kCommandPowerSource, {kPowerSourceAc});
  const std::wstring report = test::RunSelfCheckNow(comm, list);
  EXPECT_FALSE(SelfCheckPassed(report));  // fewer than six lines
  EXPECT_EQ(report,
            L"Self Check Start!\r\n"
            L"FlashROM test ... NG!(ErrCode 0x0A)\r\n"
            L"Power Source is AC!\r\n"
            L"Self Check Complete!\r\n");
}

TEST_F(OptionOperationsTest, WithoutASelectedUnitNothingIsSent) {
  for (const int row : {-1, 3}) {  // no selection; a row no unit has
    list.Select(row);
    EXPECT_EQ(test::RunSelfCheckNow(comm, list), L"");
    test::BlinkPowerLedNow(comm, list);
    EXPECT_TRUE(endpoint.sends.empty());
  }
}

TEST_F(OptionOperationsTest, BlinkSendsToTheUnitAndWaitsHalfASecond) {
  test::BlinkPowerLedNow(comm, list);
  EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{kCommandLedBlink}));
  EXPECT_EQ(endpoint.sends[0].bytes[kOffsetKind], kKindWrite);
  EXPECT_EQ(endpoint.waits, (std::vector<long>{kReplyWaitUs}));
}

TEST_F(OptionOperationsTest, AUnitIsReachableOnlyWhenItReportsAPowerSource) {
  struct Case {
    const char* name;
    // Runs after the loop has reset the endpoint, so a script can switch on failSends for its own
    // case.
    std::function<void()> script;
    bool reachable;
  };
  const Case cases[] = {
      {"AC", [this] { Reply(kCommandPowerSource, {1}); }, true},
      {"PoE", [this] { Reply(kCommandPowerSource, {2}); }, true},
      {"data byte 3", [this] { Reply(kCommandPowerSource, {3}); }, false},
      {"two bytes",
       [this] {
         Reply(kCommandPowerSource, {1, 1});
       },
       false},
      {"refused", [this] { Reply(kCommandPowerSource, {1}, 0x00); }, false},
      {"no answer", [] {}, false},
      {"not sent", [this] { endpoint.failSends = true; }, false},
  };
  for (const Case& c : cases) {
    endpoint.sends.clear();
    endpoint.failSends = false;
    // Blanks the link's target, so the address checks below pass only if IsUnitReachable set the
    // unit's address itself. They apply to the failing cases too, as addressing does not depend on
    // an answer.
    test::AddressTarget(comm, Mac{}, 0);
    c.script();
    EXPECT_EQ(test::IsUnitReachableNow(comm, *comm.Devices().head), c.reachable) << c.name;
    EXPECT_EQ(comm.TargetIp(), kUnitIp) << c.name;
    EXPECT_TRUE(std::ranges::equal(kUnit, comm.TargetMac())) << c.name;
    if (!endpoint.failSends) {
      EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{kCommandPowerSource})) << c.name;
    }
  }
}

}  // namespace
}  // namespace kzd

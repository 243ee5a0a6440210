/*
 * Runs UnitLink against a scripted endpoint, so that requests and replies can be checked without a
 * network. Sent frames are recorded with their destination and compared byte by byte. In the other
 * direction, a test queues replies and then calls a reader, which consumes them in order; a read
 * on an empty queue stands for a time-out. SyncLink lets the tests take a reader's outcome as a
 * return value instead of through a callback. Device info tests must first list the unit through a
 * search reply, because that reader fills existing nodes only.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "listed_unit.h"
#include "scripted_endpoint.h"
#include "sync_link.h"
#include "unit_link.h"

namespace kzd {
namespace {

using test::Mac;
using test::ScriptedEndpoint;
using Bytes = std::vector<std::uint8_t>;

const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
// Differs from kUnit in the last byte alone, so a MAC comparison that stops early would mix the
// two up.
const Mac kOtherUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x04};
// inet_addr returns network order, the form the link keeps for its target. The write builders and
// read-back readers take host order instead, as in 0xC0A80014 for this same address.
const std::uint32_t kUnitIp = inet_addr("192.168.0.20");

// GoogleTest builds a new fixture for each test, so listed devices, queued replies and recorded
// sends do not carry over.
class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : comm(endpoint) {
    // These three values reappear in the device record when a search reply arrives on this side.
    comm.SetPcSide(kPc, "192.168.0.5", "192.168.0.255");
    test::AddressTarget(comm, kUnit, kUnitIp);
  }

  // Queues a reply addressed to kPc; nothing is processed until a reader runs. Passing another
  // kind, such as 0x00 or 0x0A, makes the reply a refusal.
  void Reply(const Mac& from, std::uint8_t command, const Bytes& data,
             std::uint8_t kind = kKindAccepted) {
    endpoint.QueueReply(from, kPc, kind, command, data);
  }

  // Lays out what ReadSearchReply expects: the name from offset 0, the address at 16 and the mask
  // at 20, both in network order. The name may have at most 16 characters, or the address would
  // overwrite its end; a shorter one is followed by zeros.
  Bytes SearchData(const char* name, const char* ip, const char* mask) {
    Bytes data(kSearchReplyLength, 0);
    std::memcpy(data.data(), name, std::strlen(name));
    const std::uint32_t a = inet_addr(ip);
    const std::uint32_t m = inet_addr(mask);
    std::memcpy(data.data() + 16, &a, 4);
    std::memcpy(data.data() + 20, &m, 4);
    return data;
  }

  static Bytes InfoData(std::uint8_t band, std::uint8_t remoteCh, const char* version,
                        std::uint8_t custom, std::uint8_t location, std::uint8_t targetTx) {
    // The 0xEE fill makes bytes outside the named fields stand out, so a reader using a wrong
    // offset picks up a value that no test expects.
    Bytes data(kDeviceInfoLength, 0xEE);
    data[0] = band;
    data[1] = remoteCh;
    // Copies four characters without a terminator, so the version must have at least four.
    std::memcpy(data.data() + 2, version, 4);
    data[6] = custom;
    data[7] = location;
    data[8] = targetTx;
    return data;
  }

  // Must stay declared before comm: members are built in this order and destroyed in reverse, and
  // comm is constructed with the endpoint.
  ScriptedEndpoint endpoint;
  test::SyncLink comm;
};

// One request and the frame it should produce. The two flags are separate because the MAC inside
// the frame and the IP destination are chosen separately: a name write names one unit but goes out
// to all.
struct BuilderCase {
  const char* name;
  std::function<bool(UnitLink&)> send;
  // Kind and command are given as plain numbers in the table, so a changed protocol constant makes
  // the test fail instead of changing both sides alike.
  std::uint8_t kind;
  std::uint8_t command;
  bool everyUnitReceiver;
  bool oneUnitDestination;
  Bytes data;
};

TEST_F(CommandsTest, BuildersFillFramesAndDestinations) {
  // Exactly 16 bytes, as the builder's array reference demands: ten characters and six spaces,
  // with no terminator.
  const std::uint8_t name[16] = {'S', 'T', 'A', 'G', 'E', ' ', 'L', 'E',
                                 'F', 'T', ' ', ' ', ' ', ' ', ' ', ' '};
  // The name case captures the local array by reference, which is why send is a std::function and
  // why the array is declared before the table.
  const BuilderCase cases[] = {
      {"search", [](UnitLink& c) { return c.SendSearch(); }, 0, 1, true, false, {0xFF}},
      {"name", [&](UnitLink& c) { return c.SendNameWrite(name); }, 1, 2, false, false,
       Bytes(name, name + 16)},
      {"mask",
       [](UnitLink& c) { return c.SendSubnetMaskWrite(0xFFFFFF00); },
       1,
       3,
       false,
       false,
       {0xFF, 0xFF, 0xFF, 0x00}},
      {"ip read", [](UnitLink& c) { return c.SendIpAddressRead(); }, 0, 4, false, false, {0xFF}},
      {"ip write",
       [](UnitLink& c) { return c.SendIpAddressWrite(0xC0A80014); },
       1,
       4,
       false,
       false,
       {0xC0, 0xA8, 0x00, 0x14}},
      {"eeprom", [](UnitLink& c) { return c.SendEepromTest(); }, 1, 5, false, true, {0xFF}},
      {"flashrom", [](UnitLink& c) { return c.SendFlashRomTest(); }, 1, 6, false, true, {0xFF}},
      {"rm module", [](UnitLink& c) { return c.SendRmModuleTest(); }, 1, 7, false, true, {0xFF}},
      {"power", [](UnitLink& c) { return c.SendPowerSourceRead(); }, 0, 8, false, true, {0xFF}},
      {"led", [](UnitLink& c) { return c.SendLedBlink(); }, 1, 9, false, true, {0xFF}},
      {"info", [](UnitLink& c) { return c.SendDeviceInfo(); }, 0, 10, true, false, {0xFF}},
      {"band read",
       [](UnitLink& c) { return c.SendRemoteBandRead(); },
       0,
       11,
       false,
       false,
       {0xFF}},
      {"band write",
       [](UnitLink& c) { return c.SendRemoteBandWrite(110, 0x85); },
       1,
       11,
       false,
       false,
       {110, 0x85}},
      {"custom read",
       [](UnitLink& c) { return c.SendCustomChRead(); },
       0,
       12,
       false,
       false,
       {0xFF}},
      {"custom write",
       [](UnitLink& c) { return c.SendCustomChWrite(1); },
       1,
       12,
       false,
       false,
       {0x01}},
      {"target read",
       [](UnitLink& c) { return c.SendRemoteTargetRead(); },
       0,
       13,
       false,
       false,
       {0xFF}},
      {"target write",
       [](UnitLink& c) { return c.SendRemoteTargetWrite(1, 0x1F, 0x05); },
       1,
       13,
       false,
       false,
       {0x01, 0x1F, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const BuilderCase& c : cases) {
    // The same link serves all cases, so old sends are dropped first. With no search sides set,
    // even a search then leaves exactly one frame.
    endpoint.sends.clear();
    ASSERT_TRUE(c.send(comm)) << c.name;
    ASSERT_EQ(endpoint.sends.size(), 1u) << c.name;
    const auto& sent = endpoint.sends[0];
    const Mac& receiver = c.everyUnitReceiver ? kEveryUnitMac : kUnit;
    // The expectation comes from EncodeFrame, so this checks the arguments the builders choose.
    // The literal bytes in the next test check the encoding itself.
    const Bytes expected = EncodeFrame(kPc, receiver, c.kind, c.command, c.data);
    EXPECT_EQ(sent.bytes, expected) << c.name;
    // A frame is 20 bytes plus its data: 24 for the mask, 36 for the name.
    EXPECT_EQ(sent.bytes.size(), 20 + c.data.size()) << c.name;
    EXPECT_EQ(sent.destinationMode,
              c.oneUnitDestination ? kDestinationOneUnit : kDestinationEveryUnit)
        << c.name;
    // Sends to every unit carry address 0, which SendRequest passes in that mode.
    EXPECT_EQ(sent.destinationAddress, c.oneUnitDestination ? kUnitIp : 0u) << c.name;
  }
}

// Written out by hand, independent of EncodeFrame. The PC's MAC starts at byte 2 and the
// every-unit MAC at byte 8; the total of 21 is 20 plus one filler byte.
TEST_F(CommandsTest, SearchFromTheDocumentedPcIsByteExact) {
  ASSERT_TRUE(comm.SendSearch());
  const Bytes expected = {0x04, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01, 0xFF, 0xF8, 0x00};
  EXPECT_EQ(endpoint.sends.at(0).bytes, expected);
}

// Covers both routes to SendRequest: the search passes through SendThroughEverySide, the LED
// request does not.
TEST_F(CommandsTest, FailedSendIsReported) {
  endpoint.failSends = true;
  EXPECT_FALSE(comm.SendSearch());
  EXPECT_FALSE(comm.SendLedBlink());
}

TEST_F(CommandsTest, SearchRepliesAppendNewUnitsAndDropRepeats) {
  Reply(kUnit, kCommandSearch, SearchData("STAGE LEFT", "192.168.0.20", "255.255.255.0"));
  Reply(kUnit, kCommandSearch, SearchData("STAGE LEFT", "192.168.0.20", "255.255.255.0"));
  // This name fills all 16 bytes, so the reply holds no zero between name and address.
  Reply(kOtherUnit, kCommandSearch, SearchData("ABCDEFGHIJKLMNOP", "10.0.0.7", "255.0.0.0"));
  EXPECT_TRUE(comm.ReadSearchReply());
  // The repeat is consumed and reported as false, yet the next call still finds a new unit.
  EXPECT_FALSE(comm.ReadSearchReply());
  EXPECT_TRUE(comm.ReadSearchReply());
  EXPECT_FALSE(comm.ReadSearchReply());  // nothing pending
  // Four calls, four waits of 0: the search reader polls and does not block, even when nothing is
  // pending.
  EXPECT_EQ(endpoint.waits, (std::vector<long>{0, 0, 0, 0}));

  ASSERT_EQ(comm.Devices().count, 2);
  const DeviceNode* first = comm.Devices().NodeByNumber(0);
  EXPECT_STREQ(first->name, "STAGE LEFT");
  EXPECT_EQ(first->ipAddress, inet_addr("192.168.0.20"));
  EXPECT_EQ(first->subnetMask, inet_addr("255.255.255.0"));
  EXPECT_STREQ(first->pcAddress, "192.168.0.5");
  EXPECT_STREQ(first->pcBroadcast, "192.168.0.255");
  EXPECT_TRUE(std::equal(kPc.begin(), kPc.end(), first->pcMac));
  // A search reply does not carry the band, so the field keeps its initial value until device info
  // arrives.
  EXPECT_EQ(first->bandCode, 0);
  const DeviceNode* second = comm.Devices().NodeByNumber(1);
  EXPECT_EQ(std::string(second->name), "ABCDEFGHIJKLMNOP");  // 16 bytes, terminated by us
  EXPECT_EQ(second->unitMac[5], 0x04);
}

TEST_F(CommandsTest, DeviceInfoFillsTheListedNode) {
  Reply(kUnit, kCommandSearch, SearchData("A", "192.168.0.20", "255.255.255.0"));
  ASSERT_TRUE(comm.ReadSearchReply());
  Reply(kUnit, kCommandDeviceInfo, InfoData(110, 0x05, "1.23", 1, 3, 0x0A));
  DeviceNode* node = comm.ReadDeviceInfoReply();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->bandCode, 110);
  EXPECT_EQ(node->remoteCh, 0x05);
  // The length is given explicitly because the version is four raw bytes.
  EXPECT_EQ(std::string(node->version, 4), "1.23");
  EXPECT_EQ(node->customCh, 1);
  EXPECT_EQ(node->location, 3);
  EXPECT_EQ(node->targetTx, 0x0A);
  // 1.23 is a boundary case: the Firmware test below expects false for 1.22.
  EXPECT_TRUE(node->newFirmware);
  EXPECT_EQ(node->infoUnsupported, 0);
}

// Three replies that must leave the listed node alone: an unlisted sender, a listed one with a
// short reply, and a refusal from an unlisted one.
TEST_F(CommandsTest, DeviceInfoFromAnUnlistedUnitOrOfWrongLengthChangesNothing) {
  Reply(kUnit, kCommandSearch, SearchData("A", "192.168.0.20", "255.255.255.0"));
  ASSERT_TRUE(comm.ReadSearchReply());
  Reply(kOtherUnit, kCommandDeviceInfo, InfoData(110, 0x05, "1.23", 1, 3, 0x0A));
  EXPECT_EQ(comm.ReadDeviceInfoReply(), nullptr);
  Bytes shortInfo = InfoData(110, 0x05, "1.23", 1, 3, 0x0A);
  shortInfo.resize(31);
  Reply(kUnit, kCommandDeviceInfo, shortInfo);
  EXPECT_EQ(comm.ReadDeviceInfoReply(), nullptr);
  Reply(kOtherUnit, kCommandDeviceInfo, {}, 0x00);  // refusal from an unlisted unit
  EXPECT_EQ(comm.ReadDeviceInfoReply(), nullptr);
  const DeviceNode* node = comm.Devices().head;
  // Every rejected reply with data carried 110 here, so a zero shows that nothing was copied
  // before the checks.
  EXPECT_EQ(node->bandCode, 0);
  EXPECT_EQ(node->infoUnsupported, 0);
  EXPECT_EQ(comm.Devices().count, 1);
}

// The node comes back although no data was read, so a caller can tell a refusal from silence. Its
// version stays untouched, hence no new firmware.
TEST_F(CommandsTest, RefusedDeviceInfoMarksTheNode) {
  Reply(kUnit, kCommandSearch, SearchData("A", "192.168.0.20", "255.255.255.0"));
  ASSERT_TRUE(comm.ReadSearchReply());
  Reply(kUnit, kCommandDeviceInfo, {0xFF}, 0x00);
  DeviceNode* node = comm.ReadDeviceInfoReply();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->infoUnsupported, 1);
  EXPECT_FALSE(node->newFirmware);
}

// The results fit reading the digits as one number and skipping other characters: 12.3 gives 123
// and true, 1.22 gives 122 and false, v2.0 gives 20 and false.
TEST(Firmware, VersionDigitsDecide) {
  const struct {
    const char* version;
    bool newer;
  } cases[] = {{"1.23", true},  {"0123", true},  {"1.3b", false}, {"0000", false},
               {"12.3", true},  {"1.22", false}, {"9999", true},  {"\0\0\0\0", false},
               {"v2.0", false}, {"2.00", true}};
  for (const auto& c : cases) {
    // An array of exactly four bytes leaves no room for a terminator, as in a device node, and
    // memcpy also carries the all-zero case across.
    char version[4];
    std::memcpy(version, c.version, 4);
    EXPECT_EQ(IsNewFirmware(version), c.newer) << c.version;
  }
}

TEST_F(CommandsTest, AcknowledgementReadersAcceptOnlyOneFFByte) {
  using Reader = bool (test::SyncLink::*)();
  const struct {
    Reader read;
    std::uint8_t command;
  } readers[] = {{&test::SyncLink::ReadNameWriteReply, kCommandName},
                 {&test::SyncLink::ReadSubnetMaskWriteReply, kCommandSubnetMask},
                 {&test::SyncLink::ReadIpAddressWriteReply, kCommandIpAddress},
                 {&test::SyncLink::ReadRemoteBandWriteReply, kCommandRemoteBand}};
  // Each read consumes the one reply queued before it, so the fifth finds the queue empty and
  // times out. All failures look the same to these readers.
  for (const auto& r : readers) {
    Reply(kUnit, r.command, {0xFF});
    EXPECT_TRUE((comm.*r.read)()) << int{r.command};
    Reply(kUnit, r.command, {0x00});
    EXPECT_FALSE((comm.*r.read)()) << int{r.command};
    Reply(kUnit, r.command, {0xFF, 0xFF});
    EXPECT_FALSE((comm.*r.read)()) << int{r.command};
    Reply(kUnit, r.command, {0xFF}, 0x00);
    EXPECT_FALSE((comm.*r.read)()) << int{r.command};
    EXPECT_FALSE((comm.*r.read)()) << int{r.command};  // time-out
  }
  EXPECT_EQ(endpoint.waits.front(), kReplyWaitUs);
}

TEST_F(CommandsTest, ReadBackReadersCompareTheExpectedValues) {
  Reply(kUnit, kCommandIpAddress, {192, 168, 0, 20});
  EXPECT_TRUE(comm.ReadIpAddressReply(0xC0A80014));
  Reply(kUnit, kCommandIpAddress, {192, 168, 0, 21});
  EXPECT_FALSE(comm.ReadIpAddressReply(0xC0A80014));
  // The first four bytes match, so the extra one alone must cause the rejection.
  Reply(kUnit, kCommandIpAddress, {192, 168, 0, 20, 0});
  EXPECT_FALSE(comm.ReadIpAddressReply(0xC0A80014));

  Reply(kUnit, kCommandRemoteBand, {110, 0x85});
  EXPECT_TRUE(comm.ReadRemoteBandReply(110, 0x85));
  // 0x05 and 0x85 differ in the top bit only, which shows that the whole byte is compared.
  Reply(kUnit, kCommandRemoteBand, {110, 0x05});
  EXPECT_FALSE(comm.ReadRemoteBandReply(110, 0x85));

  // The last five bytes are not 0xFF, yet the reply passes because they are not compared.
  Reply(kUnit, kCommandRemoteTarget, {1, 0x1F, 0x05, 1, 2, 3, 4, 5});
  EXPECT_TRUE(comm.ReadRemoteTargetReply(1, 0x1F, 0x05));
  // The three values match but the padding is missing, so the length check rejects it.
  Reply(kUnit, kCommandRemoteTarget, {1, 0x1F, 0x05});
  EXPECT_FALSE(comm.ReadRemoteTargetReply(1, 0x1F, 0x05));
  Reply(kUnit, kCommandRemoteTarget, {1, 0x1E, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(comm.ReadRemoteTargetReply(1, 0x1F, 0x05));
}

TEST_F(CommandsTest, TestAndPowerReadersReportLengthAndDataFaults) {
  using Reader = int (test::SyncLink::*)();
  const struct {
    Reader read;
    std::uint8_t command;
    std::uint8_t good;
  } readers[] = {{&test::SyncLink::ReadEepromTestReply, kCommandEepromTest, 0xFF},
                 {&test::SyncLink::ReadFlashRomTestReply, kCommandFlashRomTest, 0xFF},
                 {&test::SyncLink::ReadRmModuleTestReply, kCommandRmModuleTest, 0xFF},
                 {&test::SyncLink::ReadPowerSourceReply, kCommandPowerSource, kPowerSourcePoe}};
  for (const auto& r : readers) {
    Reply(kUnit, r.command, {r.good});
    // Success is the reply's full size, 20 plus one data byte, not the byte received.
    EXPECT_EQ((comm.*r.read)(), 21) << int{r.command};
    // 0x00 is neither the acknowledgement nor a power source code, so one value serves all four
    // readers.
    Reply(kUnit, r.command, {0x00});
    EXPECT_EQ((comm.*r.read)(), kResultWrongData) << int{r.command};
    Reply(kUnit, r.command, {r.good, r.good});
    EXPECT_EQ((comm.*r.read)(), kResultWrongLength) << int{r.command};
    Reply(kUnit, r.command, {r.good}, 0x0A);
    EXPECT_EQ((comm.*r.read)(), kResultRefused) << int{r.command};
    EXPECT_EQ((comm.*r.read)(), kResultTimeout) << int{r.command};
  }
  Reply(kUnit, kCommandPowerSource, {kPowerSourceAc});
  EXPECT_EQ(comm.ReadPowerSourceReply(), 21);
  // Both sources return 21, so the caller has to look at the last reply to tell them apart.
  EXPECT_EQ(comm.LastReply().Data()[0], kPowerSourceAc);
  Reply(kUnit, kCommandPowerSource, {3});
  EXPECT_EQ(comm.ReadPowerSourceReply(), kResultWrongData);
}

// Acknowledged, refused and timed out have fixed results. Any other answer shows up as its frame
// size: 21 for one wrong byte, 22 for two bytes, even though both of those are 0xFF.
TEST_F(CommandsTest, CustomAndTargetWriteReadersAreThreeWay) {
  using Reader = int (test::SyncLink::*)();
  const struct {
    Reader read;
    std::uint8_t command;
  } readers[] = {{&test::SyncLink::ReadCustomChWriteReply, kCommandCustomCh},
                 {&test::SyncLink::ReadRemoteTargetWriteReply, kCommandRemoteTarget}};
  for (const auto& r : readers) {
    Reply(kUnit, r.command, {0xFF});
    EXPECT_EQ((comm.*r.read)(), 1) << int{r.command};
    Reply(kUnit, r.command, {0xFF}, 0x00);
    EXPECT_EQ((comm.*r.read)(), kResultRefused) << int{r.command};
    Reply(kUnit, r.command, {0x00});
    EXPECT_EQ((comm.*r.read)(), 21) << int{r.command};
    Reply(kUnit, r.command, {0xFF, 0xFF});
    EXPECT_EQ((comm.*r.read)(), 22) << int{r.command};
    EXPECT_EQ((comm.*r.read)(), kResultTimeout) << int{r.command};
  }
}

}  // namespace
}  // namespace kzd

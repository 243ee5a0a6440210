// UnitLink over real UDP against kzd01-sim: a PC host and unit hosts on a namespaced LAN,
// one unit in another IP subnet.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "listed_unit.h"
#include "search_sequence.h"
#include "sync_link.h"
#include "test_lan.h"
#include "unit_link.h"
#include "unit_requests.h"

namespace kzd {
namespace {

using test::TestLan;

// Exercises the unit protocol over real UDP sockets, with simulated units on three unit hosts and
// the test process acting as the PC. The fixture starts the simulators, moves the process into the
// PC host and only then opens the link. Tests then either search by broadcast and check the device
// list, or address one unit and pair each Send call with the Read call for its reply. Effects are
// checked on both sides: in the reply and in the simulator's own state or log. The last case
// builds its own LAN to time a burst of 254 replies.
const std::uint8_t kPcMac[kMacSize] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const sim::Mac kNewUnit = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x01};
const sim::Mac kOldUnit = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x02};
const sim::Mac kNoInfoUnit = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x03};

// Unit host 0: newer firmware, fails the FlashROM test with code 0x0A, runs on PoE.
constexpr const char* kNewUnitFile = R"([{
  "mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
  "version": "1.25", "location": 3, "targetTx": 10, "bandCode": 40, "remoteCh": 6,
  "powerSource": "poe", "faults": {"failSelfTest": {"test": "flashrom", "code": 10}}}])";
// Unit host 1: older firmware.
constexpr const char* kOldUnitFile = R"([{
  "mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
  "version": "1.22", "location": 0, "targetTx": 0, "bandCode": 110, "remoteCh": 3}])";
// Unit host 2, in the other subnet: refuses the device information.
constexpr const char* kNoInfoUnitFile = R"([{
  "mac": "00:00:5E:00:53:03", "name": "Balcony", "ip": "198.51.100.11", "mask": "255.255.255.0",
  "faults": {"refuseDeviceInfo": true}}])";

// Polls of the search and device information end after this long without all answers.
constexpr auto kPollLimit = std::chrono::seconds(2);

std::uint32_t HostOrder(const char* dotted) {
  return ntohl(inet_addr(dotted));
}

class UnitExchangeTest : public ::testing::Test {
 protected:
  // The order matters: a socket stays in the network namespace it was created in, so the link is
  // opened only after EnterPc. When the LAN cannot be built the test is skipped with comm still
  // null, which TearDown's reset accepts.
  void SetUp() override {
    lan = std::make_unique<TestLan>(3, 1);
    if (!lan->Error().empty()) {
      GTEST_SKIP() << lan->Error();
    }
    // Unit host 0 logs verbosely because a test below looks for a received request in its log.
    ASSERT_EQ(lan->StartSim(0, kNewUnitFile, {"--verbose"}), "");
    ASSERT_EQ(lan->StartSim(1, kOldUnitFile), "");
    ASSERT_EQ(lan->StartSim(2, kNoInfoUnitFile, {"--verbose"}), "");
    ASSERT_EQ(lan->EnterPc(), "");
    comm = std::make_unique<test::SyncLink>();
    comm->WaitOnSocket();
    comm->SetPcSide(kPcMac, lan->PcAddress().c_str(), "");
    ASSERT_TRUE(comm->ReopenSocket());
  }

  void TearDown() override {
    comm.reset();  // its socket lives in the PC host
    lan.reset();
  }

  // The search as the tool runs it: a broadcast, then polls until `units` have answered.
  void Search(std::size_t units) {
    ASSERT_TRUE(comm->SendSearch());
    const auto limit = std::chrono::steady_clock::now() + kPollLimit;
    while (comm->Devices().count < units && std::chrono::steady_clock::now() < limit) {
      comm->ReadSearchReply();
    }
    // Reached on success and on timeout alike, so a missing unit fails here, and so does one too
    // many.
    ASSERT_EQ(comm->Devices().count, units);
  }

  // The MAC and the IP address are given separately, so a test can address a unit without
  // searching first, or pair its MAC with an address where it does not live.
  void Target(const sim::Mac& mac, const std::string& address) {
    test::AddressTarget(*comm, mac, inet_addr(address.c_str()));
  }

  sim::UnitState StateOf(std::size_t unit) { return test::StateOf(*lan, unit); }

  std::unique_ptr<TestLan> lan;
  std::unique_ptr<test::SyncLink> comm;
};

TEST_F(UnitExchangeTest, ASearchListsEveryUnitWithItsDeviceInformation) {
  Search(3);
  ASSERT_TRUE(comm->SendDeviceInfo());
  int answered = 0;
  const auto limit = std::chrono::steady_clock::now() + kPollLimit;
  while (answered < 3 && std::chrono::steady_clock::now() < limit) {
    // The unit that refuses its device information has to count as well: three answers are
    // expected although only two units supply the data.
    answered += comm->ReadDeviceInfoReply() != nullptr ? 1 : 0;
  }
  EXPECT_EQ(answered, 3);

  const DeviceNode* fresh = comm->Devices().FindByMac(kNewUnit);
  const DeviceNode* old = comm->Devices().FindByMac(kOldUnit);
  const DeviceNode* silent = comm->Devices().FindByMac(kNoInfoUnit);
  // Stops the test before a unit absent from the list is dereferenced below.
  ASSERT_TRUE(fresh && old && silent);

  EXPECT_STREQ(fresh->name, "Stage Left");
  EXPECT_EQ(fresh->ipAddress, inet_addr("10.201.0.11"));
  EXPECT_EQ(fresh->subnetMask, inet_addr("255.255.255.0"));
  EXPECT_TRUE(fresh->newFirmware);
  EXPECT_EQ(fresh->infoUnsupported, 0);
  EXPECT_EQ(fresh->location, 3);
  EXPECT_EQ(fresh->targetTx, 10);
  EXPECT_EQ(fresh->remoteCh, 6);
  // Built with an explicit length, so the version field needs no terminator.
  EXPECT_EQ(std::string(fresh->version, kVersionSize), "1.25");
  EXPECT_STREQ(fresh->pcAddress, "10.201.0.1");

  EXPECT_STREQ(old->name, "Stage Right");
  EXPECT_FALSE(old->newFirmware);
  EXPECT_EQ(old->bandCode, 110);
  EXPECT_EQ(old->remoteCh, 3);

  EXPECT_STREQ(silent->name, "Balcony");
  EXPECT_EQ(silent->ipAddress, inet_addr("198.51.100.11"));
  EXPECT_EQ(silent->infoUnsupported, 1);
  // Compares the whole field with zero bytes; a C string comparison with "" would look at the
  // first byte only.
  EXPECT_EQ(std::string(silent->version, kVersionSize), std::string(kVersionSize, '\0'));
}

TEST_F(UnitExchangeTest, AUnitInAnotherSubnetTakesANameAndAnAddressAndAnswersThere) {
  Target(kNoInfoUnit, lan->UnitAddress(2));
  std::uint8_t name[kNameSize];
  // The name is padded with spaces to the field's full width and copied without relying on a
  // terminator. The padding is part of what is expected back, from the simulator's state and from
  // the search.
  std::memcpy(name, "Foyer East      ", kNameSize);
  ASSERT_TRUE(comm->SendNameWrite(name));
  EXPECT_TRUE(comm->ReadNameWriteReply());
  ASSERT_TRUE(comm->SendIpAddressWrite(HostOrder("198.51.100.77")));
  EXPECT_TRUE(comm->ReadIpAddressWriteReply());
  ASSERT_TRUE(comm->SendIpAddressRead());
  EXPECT_TRUE(comm->ReadIpAddressReply(HostOrder("198.51.100.77")));

  const sim::UnitState state = StateOf(2);
  EXPECT_EQ(std::string(state.name.begin(), state.name.end()), "Foyer East      ");
  EXPECT_EQ(state.ip, HostOrder("198.51.100.77"));

  // The unit's host moved with it: unicast reaches the new address, not the old one.
  Target(kNoInfoUnit, "198.51.100.77");
  ASSERT_TRUE(comm->SendPowerSourceRead());
  EXPECT_GT(comm->ReadPowerSourceReply(), 0);
  Target(kNoInfoUnit, "198.51.100.11");
  ASSERT_TRUE(comm->SendPowerSourceRead());
  // The timeout is the expected result: had the host kept its old address as well, this request
  // would be answered.
  EXPECT_EQ(comm->ReadPowerSourceReply(), kResultTimeout);

  // This is the test's first search, so the listed name and address come from a reply sent after
  // both writes.
  Search(3);
  const DeviceNode* moved = comm->Devices().FindByMac(kNoInfoUnit);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->ipAddress, inet_addr("198.51.100.77"));
  EXPECT_STREQ(moved->name, "Foyer East      ");
}

TEST_F(UnitExchangeTest, SelfTestsAndPowerSourceReachTheUnitByUnicast) {
  Target(kNewUnit, lan->UnitAddress(0));
  ASSERT_TRUE(comm->SendEepromTest());
  EXPECT_GT(comm->ReadEepromTestReply(), 0);
  ASSERT_TRUE(comm->SendFlashRomTest());
  EXPECT_EQ(comm->ReadFlashRomTestReply(), kResultRefused);
  // A refusal still carries data: its first byte is the failure code set in the unit file, 10
  // there and 0x0A here.
  EXPECT_EQ(comm->LastReply().Data()[0], 0x0A);
  ASSERT_TRUE(comm->SendRmModuleTest());
  EXPECT_GT(comm->ReadRmModuleTestReply(), 0);
  ASSERT_TRUE(comm->SendPowerSourceRead());
  EXPECT_GT(comm->ReadPowerSourceReply(), 0);
  EXPECT_EQ(comm->LastReply().Data()[0], kPowerSourcePoe);
  ASSERT_TRUE(comm->SendLedBlink());
  EXPECT_GT(comm->WaitReply(kReplyWaitUs, kCommandLedBlink), 0);
  EXPECT_EQ(StateOf(0).ledBlinks, 1u);

  // Sent to another unit's address the same request never reaches this unit.
  Target(kNewUnit, lan->UnitAddress(1));
  ASSERT_TRUE(comm->SendPowerSourceRead());
  EXPECT_EQ(comm->ReadPowerSourceReply(), kResultTimeout);
  // Still 1, from the power source read answered earlier; the request sent to the other host would
  // have made it 2.
  EXPECT_EQ(StateOf(0).requestCounts[kCommandPowerSource], 1u);
  EXPECT_NE(lan->SimLog(0).find("rx 10.201.0.1:51310 CMD_TEST_FLASHROM write"), std::string::npos);
}

TEST(UnitBurst, OneSearchFinds254UnitsAtOnce) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, "", {"--units", "254", "--first-ip", "10.201.0.2"}, false), "");
  ASSERT_EQ(lan.EnterPc(), "");
  UnitLink comm;
  comm.SetPcSide(kPcMac, lan.PcAddress().c_str(), "");
  ASSERT_TRUE(comm.ReopenSocket());

  // The clock starts before the broadcast, so the measured time covers sending, all the replies
  // and listing them. The loop may run for kPollLimit, so a slow run still reports its count and
  // time before the stricter limit below is checked.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(comm.SendSearch());
  while (comm.Devices().count < 254 && std::chrono::steady_clock::now() - start < kPollLimit) {
    comm.ReadSearchReply();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(comm.Devices().count, 254);
  // All listed before a search would ask again: within one pass, which leaves a loaded
  // machine room.
  EXPECT_LT(took, std::chrono::milliseconds(kSearchPassMs));
  std::printf("254 search replies in %.1f ms\n",
              std::chrono::duration<double, std::milli>(took).count());
}

}  // namespace
}  // namespace kzd

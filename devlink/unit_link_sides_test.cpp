// UnitLink on a PC with two adapters: requests to every unit go out through each side with that
// side's MAC, replies count only for the MAC of the side they came in on, and a unit is tied to
// the side it answered on.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "scripted_endpoint.h"
#include "sync_link.h"
#include "unit_link.h"

namespace kzd {
namespace {

using test::Mac;
using test::ScriptedEndpoint;
using Bytes = std::vector<std::uint8_t>;

const Mac kMacA = {0x02, 0x00, 0x00, 0x00, 0x0A, 0x01};
const Mac kMacB = {0x02, 0x00, 0x00, 0x00, 0x0B, 0x01};
const Mac kUnitA = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x01};
const Mac kUnitB = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x02};
// Both numbers differ from 0, the adapter value that the one-side test expects on a send when no
// adapter was given.
constexpr int kIndexA = 2;
constexpr int kIndexB = 3;

PcSide Side(const char* name, int index, const Mac& mac, const char* address,
            const char* broadcast) {
  return {name, index, mac, address, "255.255.255.0", broadcast};
}

Bytes SearchData(const char* name, const char* ip) {
  Bytes data(kSearchReplyLength, 0);
  std::memcpy(data.data(), name, std::strlen(name));
  const std::uint32_t address = inet_addr(ip);
  const std::uint32_t mask = inet_addr("255.255.255.0");
  std::memcpy(data.data() + kNameSize, &address, 4);
  std::memcpy(data.data() + kNameSize + 4, &mask, 4);
  return data;
}

// Reads the MAC out of the raw frame bytes, so the tests check what was handed to the endpoint and
// not what the link holds as its current side.
Mac SenderOf(const ScriptedEndpoint::SentFrame& sent) {
  Mac mac{};
  std::copy_n(sent.bytes.begin() + kOffsetSenderMac, kMacSize, mac.begin());
  return mac;
}

class TwoSidesTest : public ::testing::Test {
 protected:
  TwoSidesTest() : comm(endpoint) {
    // Side A is set as the current side, then both sides are registered for searches. The order of
    // the list matters: the tests expect A's copy of a request in sends[0] and B's in sends[1].
    comm.SetPcSide(Side("eth0", kIndexA, kMacA, "10.201.0.1", "10.201.0.255"));
    comm.SetSearchSides({Side("eth0", kIndexA, kMacA, "10.201.0.1", "10.201.0.255"),
                         Side("eth1", kIndexB, kMacB, "10.78.0.1", "10.78.0.255")});
  }

  // Takes the receiver MAC and the arrival adapter separately, so that a test can pair one side's
  // MAC with the other side's adapter.
  void SearchReply(const Mac& unit, const Mac& receiver, int arrival, const char* ip) {
    endpoint.QueueReply(unit, receiver, kKindAccepted, kCommandSearch, SearchData("U", ip),
                        arrival);
  }

  ScriptedEndpoint endpoint;
  test::SyncLink comm;
};

TEST_F(TwoSidesTest, RequestsToEveryUnitGoOutThroughEachSideWithItsMac) {
  for (const bool search : {true, false}) {
    // Cleared on each pass so that sends[0] and sends[1] are the two copies of the current
    // request. The flush counter keeps running across passes, so it is compared with its value
    // from before the send.
    endpoint.sends.clear();
    const int flushes = endpoint.flushes;
    ASSERT_TRUE(search ? comm.SendSearch() : comm.SendDeviceInfo());
    ASSERT_EQ(endpoint.sends.size(), 2u);
    EXPECT_EQ(endpoint.sends[0].adapter, kIndexA);
    EXPECT_EQ(endpoint.sends[0].source, inet_addr("10.201.0.1"));
    EXPECT_EQ(SenderOf(endpoint.sends[0]), kMacA);
    EXPECT_EQ(endpoint.sends[1].adapter, kIndexB);
    EXPECT_EQ(endpoint.sends[1].source, inet_addr("10.78.0.1"));
    EXPECT_EQ(SenderOf(endpoint.sends[1]), kMacB);
    // Replies to the first copy may be waiting when the second leaves: one drain only.
    EXPECT_TRUE(endpoint.sends[0].drained);
    EXPECT_FALSE(endpoint.sends[1].drained);
    EXPECT_EQ(endpoint.flushes, flushes + 1);
    for (const auto& sent : endpoint.sends) {
      EXPECT_EQ(sent.destinationMode, kDestinationEveryUnit);
    }
  }
}

TEST_F(TwoSidesTest, AReplyCountsOnlyForTheMacOfTheSideItCameInOn) {
  struct Case {
    const char* title;
    Mac receiver;
    int arrival;
    bool listed;
  } const cases[] = {
      {"side A's MAC on side A", kMacA, kIndexA, true},
      {"side B's MAC on side B", kMacB, kIndexB, true},
      {"side A's MAC on side B", kMacA, kIndexB, false},
      {"side B's MAC on side A", kMacB, kIndexA, false},
      {"side A's MAC on an adapter the search does not use", kMacA, 9, false},
  };
  for (const Case& c : cases) {
    // A unit left over from an earlier case would still be counted, and the same unit answering
    // again would not be reported as newly listed.
    comm.Devices().RemoveAll();
    ASSERT_TRUE(comm.SendSearch());
    // The IP address belongs to side A's network in each case, even when the reply arrives on side
    // B, so the outcome depends on the MAC and the adapter alone.
    SearchReply(kUnitA, c.receiver, c.arrival, "10.201.0.11");
    EXPECT_EQ(comm.ReadSearchReply(), c.listed) << c.title;
    EXPECT_EQ(comm.Devices().count, c.listed ? 1 : 0) << c.title;
  }
}

TEST_F(TwoSidesTest, EachUnitIsListedOnceWithTheSideItAnsweredOn) {
  ASSERT_TRUE(comm.SendSearch());
  SearchReply(kUnitB, kMacB, kIndexB, "10.78.0.11");
  SearchReply(kUnitA, kMacA, kIndexA, "10.201.0.11");
  // The repeat from unit B makes the third read return false and adds no node: three replies, two
  // units.
  SearchReply(kUnitB, kMacB, kIndexB, "10.78.0.11");
  EXPECT_TRUE(comm.ReadSearchReply());
  EXPECT_TRUE(comm.ReadSearchReply());
  EXPECT_FALSE(comm.ReadSearchReply());
  ASSERT_EQ(comm.Devices().count, 2);

  // Nodes are numbered in the order the units answered, so unit B comes first although side A was
  // searched first.
  const DeviceNode* b = comm.Devices().NodeByNumber(0);
  EXPECT_STREQ(b->pcAdapterName, "eth1");
  EXPECT_EQ(b->pcAdapterIndex, kIndexB);
  EXPECT_STREQ(b->pcAddress, "10.78.0.1");
  EXPECT_STREQ(b->pcBroadcast, "10.78.0.255");
  EXPECT_TRUE(std::equal(kMacB.begin(), kMacB.end(), b->pcMac));
  const DeviceNode* a = comm.Devices().NodeByNumber(1);
  EXPECT_STREQ(a->pcAdapterName, "eth0");
  EXPECT_EQ(a->pcAdapterIndex, kIndexA);
  EXPECT_STREQ(a->pcAddress, "10.201.0.1");
  EXPECT_TRUE(std::equal(kMacA.begin(), kMacA.end(), a->pcMac));
}

TEST_F(TwoSidesTest, LaterRequestsToAUnitLeaveThroughItsSideAndTakeRepliesOnlyThere) {
  ASSERT_TRUE(comm.SendSearch());
  SearchReply(kUnitB, kMacB, kIndexB, "10.78.0.11");
  ASSERT_TRUE(comm.ReadSearchReply());
  // The search left side B current; side A becomes current again before the unit is addressed.
  ASSERT_TRUE(comm.SendSearch());
  // Drops the search frames, which went out through both sides; the loop below must see only
  // requests sent after the unit was addressed.
  endpoint.sends.clear();
  comm.AddressUnit(*comm.Devices().head);
  EXPECT_EQ(comm.AdapterName(), "eth1");

  ASSERT_TRUE(comm.SendLedBlink());
  const std::uint8_t name[kNameSize] = {'N'};
  ASSERT_TRUE(comm.SendNameWrite(name));
  for (const auto& sent : endpoint.sends) {
    EXPECT_EQ(sent.adapter, kIndexB);
    EXPECT_EQ(sent.source, inet_addr("10.78.0.1"));
    EXPECT_EQ(SenderOf(sent), kMacB);
  }
  endpoint.QueueReply(kUnitB, kMacB, kKindAccepted, kCommandLedBlink, Bytes{kReplyOk}, kIndexB);
  EXPECT_GT(comm.WaitReply(kReplyWaitUs, kCommandLedBlink), 0);
  // Side B's MAC arriving on side A is not an answer for this PC.
  for (int i = 0; i < 4; ++i) {
    endpoint.QueueReply(kUnitB, kMacB, kKindAccepted, kCommandLedBlink, Bytes{kReplyOk}, kIndexA);
  }
  // A wait skips three mismatched frames and the fourth ends it with that frame's code, hence the
  // four queued copies. With fewer, the result would be a timeout instead.
  EXPECT_EQ(comm.WaitReply(kReplyWaitUs, kCommandLedBlink), kResultNotForThisPc);
}

// Uses the SetPcSide form without adapter name or index and sets no search sides. The search then
// goes out once with adapter 0, a reply queued without an arrival adapter still counts, and the
// listed unit gets the PC address but an empty adapter name.
TEST(OneSide, AnEndpointThatCannotTellTheAdapterKeepsTheSingleSideRules) {
  ScriptedEndpoint endpoint;
  test::SyncLink comm(endpoint);
  comm.SetPcSide(kMacA, "10.201.0.1", "10.201.0.255");
  ASSERT_TRUE(comm.SendSearch());
  ASSERT_EQ(endpoint.sends.size(), 1u);
  EXPECT_EQ(endpoint.sends[0].adapter, 0);
  EXPECT_TRUE(endpoint.sends[0].drained);
  endpoint.QueueReply(kUnitA, kMacA, kKindAccepted, kCommandSearch, SearchData("U", "10.201.0.11"));
  EXPECT_TRUE(comm.ReadSearchReply());
  EXPECT_STREQ(comm.Devices().head->pcAddress, "10.201.0.1");
  EXPECT_STREQ(comm.Devices().head->pcAdapterName, "");
}

}  // namespace
}  // namespace kzd

// Many units' links on one port: replies reach the link of the unit that sent them, whatever
// their order; what no unit claims is dropped and counted; a silent unit ends by its own
// deadline while the others complete. The port is scripted and the deadlines are manual.
#include "unit_channels.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <optional>
#include <vector>

#include "fake_deadline.h"
#include "scripted_port.h"
#include "unit_link.h"

namespace kzd {
namespace {

using Mac = std::array<std::uint8_t, kMacSize>;

constexpr Mac kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr Mac kUnknownMac = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x99};

Mac UnitMac(std::uint8_t last) {
  return {0x00, 0x00, 0x5E, 0x00, 0x53, last};
}

// One unit's link on its channel, with its own deadline, as apply sets it up.
struct UnitOnChannel {
  UnitOnChannel(UnitChannels& channels, std::uint8_t last, int adapter)
      : channel(channels.Open(UnitMac(last))), link(*channel) {
    DeviceNode node;
    const Mac mac = UnitMac(last);
    std::copy(mac.begin(), mac.end(), node.unitMac);
    std::copy(kPcMac.begin(), kPcMac.end(), node.pcMac);
    node.ipAddress = htonl(0x0AC90000u + last);
    std::snprintf(node.pcAddress, sizeof node.pcAddress, "10.201.0.1");
    node.pcAdapterIndex = adapter;
    link.UseDeadlineTimer(deadline);
    link.AddressUnit(node);
  }
  // Starts a name write and its acknowledgement wait.
  void WriteName() {
    const std::uint8_t name[kNameSize] = {'H', 'A', 'L', 'L'};
    ASSERT_TRUE(link.SendNameWrite(name));
    link.ReadNameWriteReply([this](bool passed) { result = passed; });
  }
  // What the poll loop does for this wait once the port was read.
  void ServeIfReadable() {
    pollfd entry{deadline.Descriptor(), POLLIN, 0};
    if (deadline.Armed() && poll(&entry, 1, 0) == 1) {
      deadline.Arrive();
    }
  }

  std::unique_ptr<UnitChannel> channel;
  test::FakeDeadline deadline;
  UnitLink link;
  std::optional<bool> result;
};

TEST(UnitChannels, RepliesReachTheirOwnUnitsAndASilentUnitEndsAlone) {
  test::ScriptedPort port(kPcMac);
  UnitChannels channels(port);
  std::vector<std::unique_ptr<UnitOnChannel>> units;
  for (std::uint8_t last = 1; last <= 3; ++last) {
    units.push_back(std::make_unique<UnitOnChannel>(channels, last, 10 + last));
  }
  for (auto& unit : units) {
    unit->WriteName();
  }
  // Each send went along its own unit's route: its receiver and its adapter.
  ASSERT_EQ(port.sends.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(port.sends[i].receiver, UnitMac(static_cast<std::uint8_t>(i + 1)));
    EXPECT_EQ(port.sends[i].route.adapter, static_cast<int>(11 + i));
    EXPECT_EQ(port.sends[i].route.mode, kDestinationEveryUnit);
  }
  // Interleaved, in another order than sent: unit 2's reply to another command first (its
  // link skips it), an unknown unit, unit 2's acknowledgement, then unit 1's. Unit 3 is silent.
  port.Reply(UnitMac(2), kCommandSubnetMask);
  port.Reply(kUnknownMac, kCommandName);
  port.Reply(UnitMac(2), kCommandName);
  port.Reply(UnitMac(1), kCommandName);
  channels.Pump();
  EXPECT_EQ(units[0]->channel->Pending(), 1u);
  EXPECT_EQ(units[1]->channel->Pending(), 2u);
  EXPECT_EQ(units[2]->channel->Pending(), 0u);
  EXPECT_EQ(channels.Dropped(), 1);
  for (auto& unit : units) {
    unit->ServeIfReadable();
  }
  EXPECT_EQ(units[0]->result, std::optional<bool>(true));
  EXPECT_EQ(units[1]->result, std::optional<bool>(true));
  EXPECT_EQ(units[1]->link.LastReply().Command(), kCommandName);
  EXPECT_FALSE(units[2]->result.has_value());
  EXPECT_TRUE(units[2]->deadline.Armed());
  // The silent unit's deadline ends its wait only; the others' are settled.
  units[2]->deadline.Expire();
  EXPECT_EQ(units[2]->result, std::optional<bool>(false));
  EXPECT_EQ(units[2]->link.LastWaitResult(), kResultTimeout);
}

TEST(UnitChannels, ARefusalStaysWithItsUnitAndAClosedChannelClaimsNothing) {
  test::ScriptedPort port(kPcMac);
  UnitChannels channels(port);
  auto first = std::make_unique<UnitOnChannel>(channels, 1, 0);
  auto second = std::make_unique<UnitOnChannel>(channels, 2, 0);
  first->WriteName();
  second->WriteName();
  port.Reply(UnitMac(1), kCommandName, /*kind=*/0x4E);
  port.Reply(UnitMac(2), kCommandName);
  channels.Pump();
  first->ServeIfReadable();
  second->ServeIfReadable();
  EXPECT_EQ(first->result, std::optional<bool>(false));
  EXPECT_EQ(first->link.LastWaitResult(), kResultRefused);
  EXPECT_EQ(second->result, std::optional<bool>(true));
  // Input for a unit whose channel has ended is dropped; a later channel for it starts empty.
  second.reset();
  port.Reply(UnitMac(2), kCommandName);
  channels.Pump();
  EXPECT_EQ(channels.Dropped(), 1);
  auto again = std::make_unique<UnitOnChannel>(channels, 2, 0);
  EXPECT_EQ(again->channel->Pending(), 0u);
}

// A send drains what waits for its own unit, as a send on a socket of its own would, and
// leaves what waits for the others in their channels.
TEST(UnitChannels, ASendDrainsOnlyItsOwnUnitsInput) {
  test::ScriptedPort port(kPcMac);
  UnitChannels channels(port);
  UnitOnChannel first(channels, 1, 0);
  UnitOnChannel second(channels, 2, 0);
  port.Reply(UnitMac(1), kCommandName);
  port.Reply(UnitMac(2), kCommandName);
  first.WriteName();
  EXPECT_EQ(second.channel->Pending(), 1u);
  EXPECT_FALSE(first.result.has_value());
  second.WriteName();
  EXPECT_EQ(second.channel->Pending(), 0u);
  EXPECT_FALSE(second.result.has_value());
}

}  // namespace
}  // namespace kzd

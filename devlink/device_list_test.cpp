/*
 * Checks the device list through its public fields and lookups: how Append numbers and copies
 * records, how RemoveAll resets the list, and what lookups by MAC, number and IP return. Each test
 * builds its own list, so nothing carries over between tests. Record and MacOf use the same five
 * leading MAC bytes, so MacOf(n) matches the unit made by Record(n, ip).
 */
#include "device_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kzd {
namespace {

using Mac = std::array<std::uint8_t, kMacSize>;

// Record(7, ip) gives a MAC ending in 07 and the name "UNIT 7"; fields not set here keep the
// defaults of DeviceNode.
DeviceNode Record(std::uint8_t macTail, std::uint32_t ip) {
  DeviceNode record;
  const Mac mac = {0x00, 0x00, 0x5E, 0x00, 0x53, macTail};
  std::copy(mac.begin(), mac.end(), record.unitMac);
  record.ipAddress = ip;
  std::snprintf(record.name, sizeof record.name, "UNIT %u", unsigned{macTail});
  return record;
}

Mac MacOf(std::uint8_t tail) {
  return {0x00, 0x00, 0x5E, 0x00, 0x53, tail};
}

TEST(DeviceList, NumbersFollowAppendOrderAndRestartAfterRemoveAll) {
  DeviceList list;
  for (std::uint8_t i = 1; i <= 3; ++i)
    list.Append(Record(i, i));
  EXPECT_EQ(list.count, 3);
  for (std::uint16_t n = 0; n < 3; ++n) {
    ASSERT_NE(list.NodeByNumber(n), nullptr);
    // Tails start at 1 and numbers at 0, so node n carries tail n + 1.
    EXPECT_EQ(list.NodeByNumber(n)->unitMac[5], n + 1);
  }
  EXPECT_EQ(list.Tail()->number, 2);
  list.RemoveAll();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  list.Append(Record(9, 9));
  EXPECT_EQ(list.head->number, 0);
}

TEST(DeviceList, AppendCopiesFieldsButNotNumberLinkOrFirmwareFlag) {
  DeviceNode record = Record(7, 0x0100A8C0);
  // The number, flag and link set in this record differ from what a fresh node holds, so copying
  // any of them would show.
  record.number = 42;
  record.newFirmware = true;
  record.infoUnsupported = 1;
  record.subnetMask = 0x00FFFFFF;
  record.location = 3;
  record.targetTx = 0x05;
  record.bandCode = 110;
  record.remoteCh = 0x07;
  record.customCh = 1;
  // Four bytes go in without a terminator, which is why the check below uses memcmp and not a
  // string comparison.
  std::memcpy(record.version, "1.23", 4);
  std::strcpy(record.pcAddress, "192.168.0.5");
  std::strcpy(record.pcBroadcast, "192.168.0.255");
  record.pcMac[0] = 0xAA;
  DeviceNode stray;
  record.next = &stray;

  DeviceList list;
  list.Append(record);
  const DeviceNode* node = list.head;
  EXPECT_EQ(node->number, 0);
  EXPECT_FALSE(node->newFirmware);
  EXPECT_EQ(node->next, nullptr);
  EXPECT_STREQ(node->name, "UNIT 7");
  EXPECT_EQ(node->ipAddress, record.ipAddress);
  EXPECT_EQ(node->subnetMask, record.subnetMask);
  EXPECT_EQ(node->infoUnsupported, 1);
  EXPECT_EQ(node->location, 3);
  EXPECT_EQ(node->targetTx, 0x05);
  EXPECT_EQ(node->bandCode, 110);
  EXPECT_EQ(node->remoteCh, 0x07);
  EXPECT_EQ(node->customCh, 1);
  EXPECT_EQ(std::memcmp(node->version, "1.23", 4), 0);
  EXPECT_STREQ(node->pcAddress, "192.168.0.5");
  EXPECT_STREQ(node->pcBroadcast, "192.168.0.255");
  EXPECT_EQ(node->pcMac[0], 0xAA);
  EXPECT_EQ(node->unitMac[5], 7);
}

TEST(DeviceList, LookupsByMacAndNumber) {
  DeviceList list;
  EXPECT_EQ(list.Tail(), nullptr);
  EXPECT_EQ(list.FindByMac(MacOf(1)), nullptr);
  list.Append(Record(1, 1));
  list.Append(Record(2, 2));
  EXPECT_TRUE(list.ContainsMac(MacOf(2)));
  EXPECT_FALSE(list.ContainsMac(MacOf(3)));
  EXPECT_EQ(list.FindByMac(MacOf(3)), nullptr);
  EXPECT_EQ(list.FindByMac(MacOf(2))->number, 1);
  // All six bytes count.
  Mac nearly = MacOf(2);
  nearly[0] = 0x01;
  EXPECT_EQ(list.FindByMac(nearly), nullptr);
  // Two nodes hold numbers 0 and 1, so 2 is the first number past the end.
  EXPECT_EQ(list.NodeByNumber(2), nullptr);
}

TEST(DeviceList, IpIsSharedOnlyWhenTwoNodesHaveIt) {
  DeviceList list;
  list.Append(Record(1, 0x1400A8C0));
  list.Append(Record(2, 0x1500A8C0));
  EXPECT_FALSE(list.IsIpShared(0x1400A8C0));
  // An address that no node has counts as not shared, just like one held by a single node.
  EXPECT_FALSE(list.IsIpShared(0x1600A8C0));
  // The duplicate sits two places after the first holder, so comparing neighbours alone would miss
  // it.
  list.Append(Record(3, 0x1400A8C0));
  EXPECT_TRUE(list.IsIpShared(0x1400A8C0));
  EXPECT_FALSE(list.IsIpShared(0x1500A8C0));
}

}  // namespace
}  // namespace kzd

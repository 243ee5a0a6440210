// The reader of the kernel's UDP socket tables and of descriptor links, which tell the doctor
// who holds the PC's port.
#include "proc_net_udp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kzd {
namespace {

// Four sockets must survive out of eight lines. The heading goes because "sl" has no closing
// colon, "garbage line" because it has too few fields. The last two lines have all ten fields, so
// they fail on the local address alone: one has a port that is not hex, the other has no port.
TEST(ProcNetUdp, ReadsAddressPortOwnerAndInodeOfEverySocket) {
  // As a little-endian kernel writes the tables (udp6 lines cut to their first fields).
  const std::string table =
      "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode ref pointer drops\n"
      "  123: 00000000:C86E 00000000:0000 07 00000000:00000000 00:00000000 00000000     0  "
      "      0 40123 2 0000000000000000 0\n"
      "  456: 0100C90A:C86F 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000  "
      "      0 777 2 0000000000000000 0\n"
      "  789: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000   101  "
      "      0 12 2 0000000000000000 0\n"
      "    1: 00000000000000000000000000000000:C86E 00000000000000000000000000000000:0000 07 "
      "00000000:00000000 00:00000000 00000000    65534        0 99 2 0000000000000000 0\n"
      "garbage line\n"
      "  9: 0100007F:ZZ 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 5\n"
      "  8: 0100007F 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 5\n";
  const std::vector<UdpSocketEntry> entries = ParseProcNetUdp(table);
  // Stops the test on a wrong count, since the loop below indexes `expected` by position.
  ASSERT_EQ(entries.size(), 4u);
  struct Expected {
    const char* address;
    int port;
    unsigned uid;
    unsigned long inode;
  };
  // Ports are plain hex, so C86E is 51310. Addresses are byte-swapped words: 0100C90A holds the
  // bytes 0A C9 00 01, which is 10.201.0.1.
  const Expected expected[] = {{"0.0.0.0", 51310, 0, 40123},
                               {"10.201.0.1", 51311, 1000, 777},
                               {"127.0.0.1", 53, 101, 12},
                               {"::", 51310, 65534, 99}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].localAddress, expected[i].address) << i;
    EXPECT_EQ(entries[i].localPort, expected[i].port) << i;
    EXPECT_EQ(entries[i].uid, expected[i].uid) << i;
    EXPECT_EQ(entries[i].inode, expected[i].inode) << i;
  }
}

TEST(ProcNetUdp, SocketInodeComesOnlyFromASocketLink) {
  // Each 0 has its own cause: no digits, a stray letter, another prefix, or a missing bracket. The
  // eventfd link ends in a bracket yet lacks the "socket:[" prefix.
  const std::pair<const char*, unsigned long> cases[] = {
      {"socket:[40123]", 40123}, {"socket:[]", 0}, {"socket:[12x]", 0},        {"pipe:[40123]", 0},
      {"/dev/null", 0},          {"socket:[7", 0}, {"anon_inode:[eventfd]", 0}};
  for (const auto& [link, inode] : cases) {
    EXPECT_EQ(SocketInode(link), inode) << link;
  }
}

}  // namespace
}  // namespace kzd

// The doctor's readers of the kernel's files (/proc/net/udp, ping_group_range, the
// capability lines of /proc/<pid>/status) and its judgement of whether the probe can run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe_ability.h"
#include "proc_net_udp.h"

namespace kzd::cli {
namespace {

// The address is hex in host byte order, so its bytes read backwards: 0100C90A is 0A.C9.00.01,
// 10.201.0.1. The port is plain hex: C86E is 51310. The uid and inode are decimal. Of the seven
// rows below the header, the last three must be dropped without ending the parse: one has no
// fields to read, one a port that is not hex, one no port at all.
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
  // Has to stop the test on a mismatch: the loop below indexes expected by the entry count, and a
  // fifth entry would read past its end.
  ASSERT_EQ(entries.size(), 4u);
  struct Expected {
    const char* address;
    int port;
    unsigned uid;
    unsigned long inode;
  };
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

// 0 stands for "no socket inode". The whole link text must fit the form: empty brackets, a letter
// after the digits, a missing closing bracket and another kind of link all give 0, not a partly
// read number.
TEST(ProcNetUdp, SocketInodeComesOnlyFromASocketLink) {
  const std::pair<const char*, unsigned long> cases[] = {
      {"socket:[40123]", 40123}, {"socket:[]", 0}, {"socket:[12x]", 0},        {"pipe:[40123]", 0},
      {"/dev/null", 0},          {"socket:[7", 0}, {"anon_inode:[eventfd]", 0}};
  for (const auto& [link, inode] : cases) {
    EXPECT_EQ(SocketInode(link), inode) << link;
  }
}

TEST(ProbeFacts, ParsesThePingRangeAndTheCapabilityLines) {
  // Asserted first because the next line dereferences the result. A low bound above the high one
  // still parses: 1 0 is the kernel's way to admit no group, and must stay distinct from an
  // unreadable range. Tab and space both separate the numbers, but there must be exactly two.
  ASSERT_TRUE(ParsePingGroupRange("1\t0\n"));
  EXPECT_EQ(ParsePingGroupRange("1\t0\n")->low, 1);
  EXPECT_EQ(ParsePingGroupRange("0 2147483647")->high, 2147483647);
  for (const char* bad : {"", "1", "1 0 3", "a b"}) {
    EXPECT_FALSE(ParsePingGroupRange(bad)) << bad;
  }
  // The masks are hex without a prefix. 0x2000 is bit 13 alone, and CapBnd has 41 bits set, so a
  // 32-bit result would lose its upper part.
  const std::string status =
      "Name:\tkzd01ctl\nCapInh:\t0000000000000000\nCapPrm:\t0000000000002000\n"
      "CapEff:\t0000000000000000\nCapBnd:\t000001ffffffffff\n";
  EXPECT_EQ(StatusCapabilities(status, "CapPrm"), 0x2000u);
  EXPECT_EQ(StatusCapabilities(status, "CapEff"), 0u);
  EXPECT_EQ(StatusCapabilities(status, "CapBnd"), 0x1ffffffffffu);
  // A missing line or a value that is not hex gives an empty result, unlike CapEff above, which is
  // present and reads as 0.
  EXPECT_FALSE(StatusCapabilities(status, "CapAmb"));
  EXPECT_FALSE(StatusCapabilities("CapEff:\tzz\n", "CapEff"));
}

TEST(ProbeFacts, TheProbeRunsWithAPingGroupRootOrCapNetRaw) {
  const std::uint64_t netRaw = std::uint64_t{1} << kCapNetRaw;
  struct Case {
    const char* name;
    ProbeFacts facts;
    bool canRun;
    const char* reason;  // a part of it
  };
  // The two masks are the effective one, then the permitted one. Each case that can run has a
  // single ground for it: group 27 lies within 20 to 30 while 1000 does not, and the range 1 0
  // admits nobody, which leaves root, the capability or the kept socket to decide. The last case
  // sets the bit just below cap_net_raw, so a test for any nonzero mask would fail here.
  const Case cases[] = {
      {"a supplementary group in the range",
       {1000, {1000, 27}, PingGroupRange{20, 30}, 0, 0, ""},
       true,
       "group 27 is in net.ipv4.ping_group_range (20 30)"},
      {"Debian's default range, root", {0, {0}, PingGroupRange{1, 0}, 0, 0, ""}, true, "root"},
      {"the capability in effect",
       {1000, {1000}, PingGroupRange{1, 0}, netRaw, netRaw, ""},
       true,
       "has cap_net_raw"},
      {"nothing",
       {1000, {1000, 24}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl"},
       false,
       "group 1000,24 not in net.ipv4.ping_group_range (1 0), not root, no cap_net_raw"},
      {"the raw socket kept from start-up, the capability given up",
       {1000, {1000}, PingGroupRange{1, 0}, 0, 0, "", true},
       true,
       "opened with cap_net_raw at start-up"},
      {"permitted only",
       {1000, {1000}, PingGroupRange{1, 0}, 0, netRaw, ""},
       false,
       "cap_net_raw permitted but not effective"},
      {"another capability",
       {1000, {1000}, std::nullopt, netRaw >> 1, 0, ""},
       false,
       "ping_group_range unreadable, not root, no cap_net_raw"},
  };
  for (const Case& test : cases) {
    const ProbeAbility ability = AssessProbe(test.facts);
    EXPECT_EQ(ability.canRun, test.canRun) << test.name;
    EXPECT_NE(ability.reason.find(test.reason), std::string::npos)
        << test.name << ": " << ability.reason;
    // A fix is offered exactly when the probe cannot run.
    EXPECT_EQ(ability.fix.empty(), test.canRun) << test.name;
  }
  // Index 3 is the "nothing" case, so a case inserted before it shifts this check. Of its groups
  // 1000 and 24, the suggested range admits just the first, as 1000 1000.
  EXPECT_EQ(AssessProbe(cases[3].facts).fix,
            "setcap cap_net_raw+ep /usr/bin/kzd01ctl (as root), or admit the group to ping "
            "sockets: sysctl -w net.ipv4.ping_group_range=\"1000 1000\"");
}

}  // namespace
}  // namespace kzd::cli

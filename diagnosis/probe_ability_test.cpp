// The readers of ping_group_range and of the capability lines of /proc/<pid>/status, and the
// judgement of whether the address probe can run.
#include "probe_ability.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kzd {
namespace {

TEST(ProbeFacts, ParsesThePingRangeAndTheCapabilityLines) {
  ASSERT_TRUE(ParsePingGroupRange("1\t0\n"));
  EXPECT_EQ(ParsePingGroupRange("1\t0\n")->low, 1);
  EXPECT_EQ(ParsePingGroupRange("0 2147483647")->high, 2147483647);
  for (const char* bad : {"", "1", "1 0 3", "a b"}) {
    EXPECT_FALSE(ParsePingGroupRange(bad)) << bad;
  }
  const std::string status =
      "Name:\tkzd01ctl\nCapInh:\t0000000000000000\nCapPrm:\t0000000000002000\n"
      "CapEff:\t0000000000000000\nCapBnd:\t000001ffffffffff\n";
  EXPECT_EQ(StatusCapabilities(status, "CapPrm"), 0x2000u);
  EXPECT_EQ(StatusCapabilities(status, "CapEff"), 0u);
  EXPECT_EQ(StatusCapabilities(status, "CapBnd"), 0x1ffffffffffu);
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
    EXPECT_EQ(ability.fix.empty(), test.canRun) << test.name;
  }
  EXPECT_EQ(AssessProbe(cases[3].facts).fix,
            "setcap cap_net_raw+ep /usr/bin/kzd01ctl (as root), or admit the group to ping "
            "sockets: sysctl -w net.ipv4.ping_group_range=\"1000 1000\"");
}

}  // namespace
}  // namespace kzd

// The readers of ping_group_range and of the capability lines of /proc/<pid>/status, and the
// judgement of whether the address probe can run.
#include "probe_ability.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kzd {
namespace {

// Covers both separators, tab and space, and the trailing newline that the kernel's files carry.
TEST(ProbeFacts, ParsesThePingRangeAndTheCapabilityLines) {
  ASSERT_TRUE(ParsePingGroupRange("1\t0\n"));
  EXPECT_EQ(ParsePingGroupRange("1\t0\n")->low, 1);
  EXPECT_EQ(ParsePingGroupRange("0 2147483647")->high, 2147483647);
  // In turn: nothing to read, one number missing, one too many, and no number at all.
  for (const char* bad : {"", "1", "1 0 3", "a b"}) {
    EXPECT_FALSE(ParsePingGroupRange(bad)) << bad;
  }
  const std::string status =
      "Name:\tkzd01ctl\nCapInh:\t0000000000000000\nCapPrm:\t0000000000002000\n"
      "CapEff:\t0000000000000000\nCapBnd:\t000001ffffffffff\n";
  // Comparing the optional with a number also proves that the line was found. CapEff is present
  // and zero, which must stay distinct from the absent CapAmb below, where nothing is returned.
  // CapBnd needs more than 32 bits, so it would expose a mask cut to a narrower type.
  EXPECT_EQ(StatusCapabilities(status, "CapPrm"), 0x2000u);
  EXPECT_EQ(StatusCapabilities(status, "CapEff"), 0u);
  EXPECT_EQ(StatusCapabilities(status, "CapBnd"), 0x1ffffffffffu);
  EXPECT_FALSE(StatusCapabilities(status, "CapAmb"));
  EXPECT_FALSE(StatusCapabilities("CapEff:\tzz\n", "CapEff"));
}

// Walks AssessProbe through each way to run and the ways to be barred. A row fills ProbeFacts by
// position: euid, groups, ping range, effective mask, permitted mask, program path, kept socket,
// helper path, helper capability. Reordering those fields would shift the values here.
TEST(ProbeFacts, TheProbeRunsWithAPingGroupRootOrCapNetRaw) {
  const char* kHelper = "/usr/libexec/kzd01ctl/kzd01-echo-probe";
  const std::uint64_t netRaw = std::uint64_t{1} << kCapNetRaw;
  struct Case {
    const char* name;
    ProbeFacts facts;
    bool canRun;
    std::string reason;  // a part of it
  };
  // The checks after the loop pick rows 3 and 8 by index, so a new row belongs at the end. In
  // "another capability", netRaw >> 1 sets bit 12 instead of 13, which shows that a nonzero mask
  // is not enough.
  const Case cases[] = {
      {"a supplementary group in the range",
       {1000, {1000, 27}, PingGroupRange{20, 30}, 0, 0, "", false, "", false},
       true,
       "group 27 is in net.ipv4.ping_group_range (20 30)"},
      {"Debian's default range, root",
       {0, {0}, PingGroupRange{1, 0}, 0, 0, "", false, "", false},
       true,
       "root"},
      {"the capability in effect",
       {1000, {1000}, PingGroupRange{1, 0}, netRaw, netRaw, "", false, "", false},
       true,
       "has cap_net_raw"},
      {"nothing",
       {1000, {1000, 24}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl", false, "", false},
       false,
       "group 1000,24 not in net.ipv4.ping_group_range (1 0), not root, no cap_net_raw, no "
       "echo helper installed"},
      {"the raw socket kept from start-up, the capability given up",
       {1000, {1000}, PingGroupRange{1, 0}, 0, 0, "", true, "", false},
       true,
       "opened with cap_net_raw at start-up"},
      {"permitted only",
       {1000, {1000}, PingGroupRange{1, 0}, 0, netRaw, "", false, "", false},
       false,
       "cap_net_raw permitted but not effective"},
      {"another capability",
       {1000, {1000}, std::nullopt, netRaw >> 1, 0, "", false, "", false},
       false,
       "ping_group_range unreadable, not root, no cap_net_raw"},
      {"the echo helper with its capability",
       {1000, {1000}, PingGroupRange{1, 0}, 0, 0, "", false, kHelper, true},
       true,
       "raw ICMP socket of the echo helper " + std::string(kHelper)},
      {"the echo helper without it",
       {1000, {1000}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl", false, kHelper, false},
       false,
       "no cap_net_raw, the echo helper " + std::string(kHelper) + " lacks cap_net_raw"},
  };
  for (const Case& test : cases) {
    const ProbeAbility ability = AssessProbe(test.facts);
    EXPECT_EQ(ability.canRun, test.canRun) << test.name;
    // Only a part of the reason is compared, so the full text is printed when it is not found.
    EXPECT_NE(ability.reason.find(test.reason), std::string::npos)
        << test.name << ": " << ability.reason;
    // A fix is offered exactly when the probe cannot run.
    EXPECT_EQ(ability.fix.empty(), test.canRun) << test.name;
  }
  // Row 3 has no helper, so the command names the program's own path. Of its groups 1000 and 24,
  // the first one forms both ends of the suggested range.
  EXPECT_EQ(AssessProbe(cases[3].facts).fix,
            "setcap cap_net_raw+ep /usr/bin/kzd01ctl (as root), or admit the group to ping "
            "sockets: sysctl -w net.ipv4.ping_group_range=\"1000 1000\"");
  // With a helper installed, it is the one to give the capability.
  EXPECT_EQ(AssessProbe(cases[8].facts).fix.substr(0, 52),
            "setcap cap_net_raw+ep /usr/libexec/kzd01ctl/kzd01-ec");
}

// The attribute as setcap writes it, byte for byte (getfattr -n security.capability -e hex).
TEST(ProbeFacts, ReadsTheHelpersFileCapability) {
  // Turns each pair of hex digits into one byte, so "0020" becomes 00 20. The bytes may include
  // zeros, which std::string keeps.
  const auto bytes = [](const std::string& hex) {
    std::string raw;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
      raw += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return raw;
  };
  struct Case {
    const char* name;
    std::string hex;
    bool grants;
  };
  // Each refused row breaks one condition. "+p" has the permitted bit but a zero flag byte; "+ei"
  // carries 0x2000 in the inheritable word, at offset 8, and leaves the permitted word zero;
  // cap_net_admin sets 0x1000, the neighbouring bit. The revision 1 row is exactly 12 bytes, the
  // shortest length accepted, while "cut short" has 7.
  const Case cases[] = {
      {"cap_net_raw+ep, revision 2", "0100000200200000000000000000000000000000", true},
      {"cap_net_raw+ep, revision 3 (in a user namespace)",
       "010000030020000000000000000000000000000000000000", true},
      {"cap_net_raw+ep, revision 1", "010000010020000000000000", true},
      {"cap_net_raw+p: never effective", "0000000200200000000000000000000000000000", false},
      {"cap_net_raw+ei: inheritable only", "0100000200000000002000000000000000000000", false},
      {"cap_net_admin+ep", "0100000200100000000000000000000000000000", false},
      {"an unknown revision", "0100000900200000000000000000000000000000", false},
      {"cut short", "01000002002000", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileCapabilityGrantsNetRaw(bytes(c.hex)), c.grants) << c.name;
  }
}

}  // namespace
}  // namespace kzd

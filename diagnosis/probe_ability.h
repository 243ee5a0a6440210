// Whether the address probe can open an ICMP socket, and why (not): an unprivileged ping
// socket where net.ipv4.ping_group_range admits one of the caller's groups, otherwise a raw
// socket, which needs root or cap_net_raw in the effective set, or the echo helper that
// carries cap_net_raw as a file capability.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzd {

struct PingGroupRange {
  long long low = 1;
  long long high = 0;  // the kernel's default "1 0" admits no group
};

// "low<whitespace>high" as /proc/sys/net/ipv4/ping_group_range holds it.
std::optional<PingGroupRange> ParsePingGroupRange(std::string_view text);

// The hexadecimal capability mask of one line ("CapEff", "CapPrm") of /proc/<pid>/status.
std::optional<std::uint64_t> StatusCapabilities(std::string_view status, std::string_view field);

inline constexpr int kCapNetRaw = 13;

// Whether a file's security.capability attribute (any revision) gives the program it marks
// cap_net_raw permitted and effective when it starts, as `setcap cap_net_raw+ep` does.
bool FileCapabilityGrantsNetRaw(std::string_view attribute);

// What the process is allowed, as the system reports it.
struct ProbeFacts {
  unsigned euid = 0;
  std::vector<unsigned> groups;  // the effective group and the supplementary ones
  std::optional<PingGroupRange> pingRange;
  std::optional<std::uint64_t> capEffective;
  std::optional<std::uint64_t> capPermitted;
  std::string programPath;       // for the setcap command
  bool keptRawSocket = false;    // opened with cap_net_raw at start-up, before it was given up
  std::string helperPath;        // the echo helper found; empty when there is none
  bool helperHasNetRaw = false;  // its file capability gives it cap_net_raw
};

struct ProbeAbility {
  bool canRun = false;
  std::string reason;  // which way it runs, or every way it cannot
  std::string fix;     // empty when it can run
};

ProbeAbility AssessProbe(const ProbeFacts& facts);

}  // namespace kzd

/*
 * Turns raw system text and bytes into facts about ICMP permissions, then judges whether a probe
 * can open its socket. The parsers answer nothing, or false, for input they cannot read in full,
 * so a damaged value never counts as a permission. AssessProbe takes the gathered ProbeFacts,
 * returns at the first way that works, and only when none does calls BarredReason and BarredFix
 * for the operator's text. Nothing here touches the system, so each case can be tested with
 * made-up facts.
 */
#include "probe_ability.h"

#include <cstdlib>
#include <sstream>

namespace kzd {

// The extra read into `rest` must fail: "1 0 3" is refused, while the newline ending "1\t0\n" is
// skipped as whitespace.
std::optional<PingGroupRange> ParsePingGroupRange(std::string_view text) {
  std::istringstream fields{std::string(text)};
  PingGroupRange range;
  std::string rest;
  if (!(fields >> range.low >> range.high) || (fields >> rest)) {
    return std::nullopt;
  }
  return range;
}

std::optional<std::uint64_t> StatusCapabilities(std::string_view status, std::string_view field) {
  std::istringstream lines{std::string(status)};
  std::string line;
  // The colon makes the whole field name match, not just a line that begins with the same letters.
  const std::string label = std::string(field) + ":";
  while (std::getline(lines, line)) {
    if (!line.starts_with(label)) {
      continue;
    }
    std::istringstream value(line.substr(label.size()));
    std::string hex;
    if (!(value >> hex)) {
      return std::nullopt;
    }
    char* end = nullptr;
    const std::uint64_t mask = std::strtoull(hex.c_str(), &end, 16);
    // Text left over after the hex digits voids the mask: "zz" yields nothing rather than 0, which
    // would read as a process without capabilities.
    return *end == '\0' ? std::optional<std::uint64_t>(mask) : std::nullopt;
  }
  return std::nullopt;
}

bool FileCapabilityGrantsNetRaw(std::string_view attribute) {
  // struct vfs_cap_data, little-endian: the revision and flags, then the permitted and
  // inheritable words of capabilities 0-31 (the rest follow in revisions 2 and 3).
  if (attribute.size() < 12) {
    return false;
  }
  // Assembles four bytes lowest first, whatever the machine's byte order: 00 20 00 00 gives
  // 0x2000. The unsigned cast keeps bytes above 0x7F from being sign-extended. The size check
  // above covers the offsets used, 0 and 4.
  const auto word = [&attribute](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t byte = 0; byte < 4; ++byte) {
      value |= std::uint32_t{static_cast<unsigned char>(attribute[at + byte])} << (8 * byte);
    }
    return value;
  };
  const std::uint32_t revisionAndFlags = word(0);
  const std::uint32_t revision = revisionAndFlags & 0xFF000000u;
  const bool knownRevision =
      revision == 0x01000000u || revision == 0x02000000u || revision == 0x03000000u;
  const bool effective = (revisionAndFlags & 0x1u) != 0;
  // The permitted word starts at offset 4, and bit 13 of it is 0x2000. Permission alone is not
  // enough: without the effective flag the program would start with the capability switched off.
  return knownRevision && effective && (word(4) & (1u << kCapNetRaw)) != 0;
}

namespace {

const std::uint64_t kNetRaw = std::uint64_t{1} << kCapNetRaw;

// "(low high)". Appended piece by piece: g++ 12 at -O2 and above takes "(" + a temporary
// string for an overlapping copy (-Wrestrict, a false positive).
std::string RangeText(const PingGroupRange& range) {
  std::string text = "(";
  text += std::to_string(range.low);
  text += ' ';
  text += std::to_string(range.high);
  text += ')';
  return text;
}

// Every way the probe is barred, so the operator can pick the one to open.
std::string BarredReason(const ProbeFacts& facts) {
  // Groups {1000, 24} become "1000,24"; the comma goes in only once something precedes it.
  std::string groups;
  for (const unsigned group : facts.groups) {
    if (!groups.empty()) {
      groups += ',';
    }
    groups += std::to_string(group);
  }
  std::string reason = "no ICMP socket: ";
  if (facts.pingRange) {
    reason +=
        "group " + groups + " not in net.ipv4.ping_group_range " + RangeText(*facts.pingRange);
  } else {
    reason += "net.ipv4.ping_group_range unreadable";
  }
  reason += ", not root, ";
  if (facts.capPermitted && (*facts.capPermitted & kNetRaw) != 0) {
    reason += "cap_net_raw permitted but not effective";
  } else {
    reason += "no cap_net_raw";
  }
  reason += facts.helperPath.empty()
                ? ", no echo helper installed"
                : ", the echo helper " + facts.helperPath + " lacks cap_net_raw";
  return reason + "; a new IP address cannot be checked before it is given to a unit";
}

// Names the program that should get the capability: the helper if one was found, else this
// program's path, else its bare name. The sysctl alternative admits just the first group, so 1000
// gives the range "1000 1000".
std::string BarredFix(const ProbeFacts& facts) {
  const std::string group = facts.groups.empty() ? "GID" : std::to_string(facts.groups.front());
  const std::string& program = !facts.helperPath.empty()    ? facts.helperPath
                               : !facts.programPath.empty() ? facts.programPath
                                                            : "kzd01ctl";
  return "setcap cap_net_raw+ep " + program +
         " (as root), or admit the group to ping sockets: sysctl -w "
         "net.ipv4.ping_group_range=\"" +
         group + " " + group + "\"";
}

}  // namespace

// The order decides which reason is reported when several ways are open. Ping sockets come first
// because they need no privilege, and the helper last because it matters only where this process
// can open nothing itself. Both range ends are inclusive, so "1 0" admits no group.
ProbeAbility AssessProbe(const ProbeFacts& facts) {
  if (facts.pingRange) {
    for (const unsigned group : facts.groups) {
      if (facts.pingRange->low <= group && group <= facts.pingRange->high) {
        return {true,
                "ping sockets: group " + std::to_string(group) +
                    " is in net.ipv4.ping_group_range " + RangeText(*facts.pingRange),
                ""};
      }
    }
  }
  if (facts.euid == 0) {
    return {true, "raw ICMP socket: runs as root", ""};
  }
  if (facts.keptRawSocket) {
    return {true,
            "raw ICMP socket opened with cap_net_raw at start-up; the capability was then given "
            "up",
            ""};
  }
  if (facts.capEffective && (*facts.capEffective & kNetRaw) != 0) {
    return {true, "raw ICMP socket: the process has cap_net_raw", ""};
  }
  if (!facts.helperPath.empty() && facts.helperHasNetRaw) {
    return {true,
            "raw ICMP socket of the echo helper " + facts.helperPath +
                ", which carries cap_net_raw and gives it up once the socket is open",
            ""};
  }
  return {false, BarredReason(facts), BarredFix(facts)};
}

}  // namespace kzd

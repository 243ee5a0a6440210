#include "probe_ability.h"

#include <cstdlib>
#include <sstream>

namespace kzd {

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
    return *end == '\0' ? std::optional<std::uint64_t>(mask) : std::nullopt;
  }
  return std::nullopt;
}

ProbeAbility AssessProbe(const ProbeFacts& facts) {
  if (facts.pingRange) {
    for (const unsigned group : facts.groups) {
      if (facts.pingRange->low <= group && group <= facts.pingRange->high) {
        return {true,
                "ping sockets: group " + std::to_string(group) +
                    " is in net.ipv4.ping_group_range (" + std::to_string(facts.pingRange->low) +
                    " " + std::to_string(facts.pingRange->high) + ")",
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
  const std::uint64_t netRaw = std::uint64_t{1} << kCapNetRaw;
  if (facts.capEffective && (*facts.capEffective & netRaw) != 0) {
    return {true, "raw ICMP socket: the process has cap_net_raw", ""};
  }
  std::string groups;
  for (const unsigned group : facts.groups) {
    if (!groups.empty()) {
      groups += ',';
    }
    groups += std::to_string(group);
  }
  std::string reason = "no ICMP socket: ";
  if (facts.pingRange) {
    reason += "group " + groups + " not in net.ipv4.ping_group_range (" +
              std::to_string(facts.pingRange->low) + " " + std::to_string(facts.pingRange->high) +
              ")";
  } else {
    reason += "net.ipv4.ping_group_range unreadable";
  }
  reason += ", not root, ";
  if (facts.capPermitted && (*facts.capPermitted & netRaw) != 0) {
    reason += "cap_net_raw permitted but not effective";
  } else {
    reason += "no cap_net_raw";
  }
  reason += "; a new IP address cannot be checked before it is given to a unit";
  const std::string group = facts.groups.empty() ? "GID" : std::to_string(facts.groups.front());
  return {false, reason,
          "setcap cap_net_raw+ep " + (facts.programPath.empty() ? "kzd01ctl" : facts.programPath) +
              " (as root), or admit the group to ping sockets: sysctl -w "
              "net.ipv4.ping_group_range=\"" +
              group + " " + group + "\""};
}

}  // namespace kzd

// Whether the PC's firewall lets a unit's reply in: a walk of the nftables ruleset (as
// `nft -j list ruleset` prints it, iptables-nft rules included) for one datagram.
//
// The datagram is what a unit sends when it answers a search: UDP from port 51311 to port
// 51310, broadcast, on the adapter the search used, and NEW to connection tracking (a reply to
// a broadcast never matches the connection the request opened). The input-hook base chains of
// the ip and inet tables are walked in priority order, rules in order, jumps and gotos
// followed. A condition the walk cannot decide (the unit's address, a named set, an xt match)
// makes the answer "cannot tell" only when it stands between the datagram and a verdict.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "iptables_save.h"

namespace kzd {

struct FirewallVerdict {
  enum class Kind { kAccepted, kDropped, kUnclear };
  Kind kind = Kind::kAccepted;
  // For a drop: the table, chain and the policy or rule that drops; for kUnclear, why.
  std::string where;
  // For a drop: a command that lets the replies in before that point.
  std::string fix;
  // The rules the walks looked at, all walks together: the work the judgement took, which a
  // few times the number of rules bounds for each walk, loops and diamonds of jumps included.
  long ruleVisits = 0;
};

// `ruleset` is the parsed output of `nft -j list ruleset`; `interfaceName` the adapter the
// replies come in on; `saved` the iptables-nft rules, which tell what the iptables matches of
// the ip tables test (without them such a match cannot be judged).
FirewallVerdict JudgeUnitReply(const nlohmann::json& ruleset, const std::string& interfaceName,
                               const SavedRules& saved = {});

}  // namespace kzd

// The rules of iptables-nft as `iptables-nft-save` prints them. nft's JSON shows some iptables
// matches only by name (conntrack and state, addrtype, multiport); the saved lines say what
// they test, so the firewall walk can judge them for a unit's reply.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzd {

// Per table and chain ("filter", "INPUT"), each rule's words in chain order.
using SavedRules =
    std::map<std::pair<std::string, std::string>, std::vector<std::vector<std::string>>>;

SavedRules ParseIptablesSave(std::string_view text);

// Whether the `occurrence`-th match that nft shows as the iptables match `xtName` (0 the
// first) holds for a unit's reply: UDP from port 51311 to port 51310, a broadcast from a
// unicast address, a new connection. Nothing when the rule has no such match or tests
// something else.
std::optional<bool> SavedMatchHolds(const std::vector<std::string>& rule, const std::string& xtName,
                                    int occurrence);

}  // namespace kzd

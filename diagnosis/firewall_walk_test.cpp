// The firewall walk over rulesets as `nft -j list ruleset` prints them: each case is one
// ruleset in nft's own syntax (the JSON is written out as nft printed it) and the verdict on a
// unit's reply arriving on eth0.
#include "firewall_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzd {
namespace {

using Kind = FirewallVerdict::Kind;
using nlohmann::json;

// A ruleset of one inet table "t": base chain "input" with this policy and these rules (the
// "expr" arrays), and further chains by name.
json Ruleset(const std::string& policy, const std::vector<json>& inputRules,
             const std::vector<std::pair<std::string, std::vector<json>>>& others = {},
             int priority = 0, const std::string& table = "t") {
  // The order of pushes matters: the metainfo entry lands at index 0, the table at 1 and the base
  // chain at 2, and EveryInputBaseChainMustLetItIn reaches into index 2 to change the chain's hook
  // and family.
  json items = json::array();
  items.push_back({{"metainfo", {{"json_schema_version", 1}}}});
  items.push_back({{"table", {{"family", "inet"}, {"name", table}}}});
  items.push_back({{"chain",
                    {{"family", "inet"},
                     {"table", table},
                     {"name", "input"},
                     {"type", "filter"},
                     {"hook", "input"},
                     {"prio", priority},
                     {"policy", policy}}}});
  // Handles run on across all chains of the ruleset, and the expected texts depend on that. With
  // one rule in "input" it takes handle 10 and the first rule of the next chain is 11, hence
  // "chain sub, rule handle 11 (drop)"; the third rule of "input" is 12.
  int handle = 10;
  const auto addRules = [&](const std::string& chain, const std::vector<json>& rules) {
    for (const json& expr : rules) {
      items.push_back({{"rule",
                        {{"family", "inet"},
                         {"table", table},
                         {"chain", chain},
                         {"handle", handle++},
                         {"expr", expr}}}});
    }
  };
  // The base chain's rules go in before the other chains are declared, so a jump stands in the
  // array ahead of the entry for its target. The walk therefore cannot count on a chain being
  // listed before the rules that lead to it.
  addRules("input", inputRules);
  for (const auto& [name, rules] : others) {
    // No hook, priority or policy makes this a regular chain: a datagram gets here only by a jump
    // or goto, and the end of the chain is no verdict of its own.
    items.push_back({{"chain", {{"family", "inet"}, {"table", table}, {"name", name}}}});
    addRules(name, rules);
  }
  return {{"nftables", items}};
}

// Builds one condition in nft's JSON form. The right side may be a plain value, a list, a set, a
// range, a prefix or a "@name" string for a named set, so each case passes whatever shape it wants
// the walk to read.
json Match(const std::string& op, json left, json right) {
  return {{"match", {{"op", op}, {"left", std::move(left)}, {"right", std::move(right)}}}};
}

// Statements are pushed one by one onto an array, so a rule of a single statement is still an
// array of one, the form "expr" has in nft's output. Their order is kept, which puts the
// conditions before the verdict they guard.
json Rule(std::initializer_list<json> statements) {
  json rule = json::array();
  for (const json& statement : statements) {
    rule.push_back(statement);
  }
  return rule;
}

// The kind is itself the JSON key: Jump("goto", "zone") gives {"goto": {"target": "zone"}}. After
// a jump, a chain that runs out returns to the next rule of the caller; after a goto it does not.
json Jump(const std::string& kind, const std::string& target) {
  return {{kind, {{"target", target}}}};
}

// nft prints a plain verdict as a key with null for its value, so the presence of the key is what
// tells the verdict; a test of the value would find nothing.
const json kAccept = {{"accept", nullptr}};
const json kDrop = {{"drop", nullptr}};
// Counts as a drop for the walk. Of this statement only the word "reject" is expected in the
// verdict's text, not the type or the reason given here.
const json kReject = {{"reject", {{"type", "icmpx"}, {"expr", "admin-prohibited"}}}};
const json kCtState = {{"ct", {{"key", "state"}}}};
const json kUdpDport = {{"payload", {{"protocol", "udp"}, {"field", "dport"}}}};
// Same field as kUdpDport under another protocol: a rule on it must not match a UDP datagram even
// when the port number is equal.
const json kTcpDport = {{"payload", {{"protocol", "tcp"}, {"field", "dport"}}}};
const json kIifname = {{"meta", {{"key", "iifname"}}}};
// The sender's address is not among the inputs of JudgeUnitReply, so the cases use this field
// wherever they need a condition that stays undecided.
const json kSaddr = {{"payload", {{"protocol", "ip"}, {"field", "saddr"}}}};
// ct state established,related accept
const json kEstablished = Rule({Match("in", kCtState, {"established", "related"}), kAccept});
// udp dport 51310 accept: the profile's rule
const json kAllowPort = Rule({Match("==", kUdpDport, 51310), kAccept});

// ct state vmap { established : accept, new : drop }
const json kStateMap = {{"vmap",
                         {{"key", kCtState},
                          {"data",
                           {{"set", json::array({json::array({"established", kAccept}),
                                                 json::array({"new", kDrop})})}}}}}};

// Chains c0 … c<count - 1>, each jumping twice to the next and the last one empty: every path
// through them is 2^count rule visits long.
std::vector<std::pair<std::string, std::vector<json>>> TwiceJumpedChains(int count) {
  // For a count of 3 this gives c0, c1 and c2 with two jumps each and an empty c3: 6 rules, but 2
  // + 4 + 8 = 14 visits if each jump is followed afresh.
  std::vector<std::pair<std::string, std::vector<json>>> chains;
  for (int i = 0; i < count; ++i) {
    const json jump = Rule({Jump("jump", "c" + std::to_string(i + 1))});
    chains.push_back({"c" + std::to_string(i), {jump, jump}});
  }
  // The last chain has no rules but must be declared, or the jumps of the chain before it would
  // have no target.
  chains.push_back({"c" + std::to_string(count), {}});
  return chains;
}

// One row of the table below. The text is looked for as a substring, so an empty one is found in
// any verdict and such a row checks the kind alone.
struct Case {
  const char* name;
  json ruleset;
  Kind kind;
  std::string where;  // a part of the verdict's text
};

// The undecided cases come in pairs that differ in what follows. An accept on a source address
// ahead of a drop policy is unclear, since the datagram ends up accepted or dropped depending on
// the address; ahead of kAllowPort both ways end in accept, so the answer is accept. In the same
// way an undecided drop is harmless before a drop policy and unclear before an accept policy.
TEST(FirewallWalk, JudgesAUnitReplyByTheRulesItMeets) {
  // Rows are independent, each with a ruleset of its own, so handles start again at 10 in every
  // one. When a rule is added to a row, the handles in its expected text shift with it.
  const std::vector<Case> cases = {
      {"no ruleset at all", json{{"nftables", json::array()}}, Kind::kAccepted, ""},
      {"accept policy, no rules", Ruleset("accept", {}), Kind::kAccepted, ""},
      {"drop policy behind established/related", Ruleset("drop", {kEstablished}), Kind::kDropped,
       "table inet t, chain input: policy drop"},
      {"the profile's rule lets it in", Ruleset("drop", {kEstablished, kAllowPort}),
       Kind::kAccepted, ""},
      {"a port set and a range that hold 51310",
       Ruleset("drop", {Rule({Match("==", kUdpDport,
                                    {{"set", json::array({80, {{"range", {51300, 51320}}}})}}),
                              kAccept})}),
       Kind::kAccepted, ""},
      {"a TCP rule for the port does not apply",
       Ruleset("drop", {Rule({Match("==", kTcpDport, 51310), kAccept})}), Kind::kDropped,
       "policy drop"},
      {"ct state new,untracked as firewalld writes it",
       Ruleset("drop", {Rule({Match("==", kUdpDport, 51310),
                              Match("==", kCtState, {{"set", {"new", "untracked"}}}), kAccept})}),
       Kind::kAccepted, ""},
      {"a final reject rule is named with its handle",
       Ruleset("accept",
               {kEstablished, Rule({Match("==", kIifname, "lo"), kAccept}), Rule({kReject})}),
       Kind::kDropped, "chain input, rule handle 12 (reject)"},
      {"an interface wildcard that covers eth0",
       Ruleset("drop", {Rule({Match("==", kIifname, "eth*"), kAccept})}), Kind::kAccepted, ""},
      {"a drop for every port but 51310",
       Ruleset("accept", {Rule({Match("!=", kUdpDport, 51310), kDrop})}), Kind::kAccepted, ""},
      {"a jump into a chain that drops",
       Ruleset("accept", {Rule({Jump("jump", "sub")})}, {{"sub", {Rule({kDrop})}}}), Kind::kDropped,
       "chain sub, rule handle 11 (drop)"},
      {"a chain that returns, then the policy",
       Ruleset("drop", {Rule({Jump("jump", "sub")})},
               {{"sub", {Rule({json{{"return", nullptr}}}), Rule({kAccept})}}}),
       Kind::kDropped, "policy drop"},
      {"a goto whose chain accepts",
       Ruleset("drop", {Rule({Jump("goto", "zone")})}, {{"zone", {kAllowPort}}}), Kind::kAccepted,
       ""},
      {"a verdict map on ct state", Ruleset("accept", {Rule({kStateMap})}), Kind::kDropped,
       "ct state vmap"},
      {"an accept for some source addresses cannot be judged",
       Ruleset("drop", {Rule({Match("==", kSaddr, {{"prefix", {{"addr", "10.0.0.0"}, {"len", 8}}}}),
                              kAccept})}),
       Kind::kUnclear,
       "dropped by table inet t, chain input: policy drop unless a rule whose condition cannot "
       "be judged here takes it another way: table inet t, chain input, rule handle 10 (ip "
       "saddr 10.0.0.0/8 accept)"},
      {"an unjudgeable accept before the profile's rule changes nothing",
       Ruleset("drop", {Rule({Match("==", kSaddr, "@trusted"), kAccept}), kAllowPort}),
       Kind::kAccepted, ""},
      {"an unjudgeable drop before the policy drop changes nothing",
       Ruleset("drop", {Rule({Match("==", kSaddr, "@blocked"), kDrop})}), Kind::kDropped,
       "table inet t, chain input: policy drop"},
      // ufw's ufw-not-local: iptables-nft shows its addrtype matches as xt, which the walk
      // cannot read; a broadcast may return before the drop.
      {"an unjudgeable return before a drop",
       Ruleset("accept", {Rule({Jump("jump", "ufw-not-local")})},
               {{"ufw-not-local",
                 {Rule({json{{"xt", {{"type", "match"}, {"name", "addrtype"}}}},
                        json{{"return", nullptr}}}),
                  Rule({kDrop})}}},
               0, "filter"),
       Kind::kUnclear, "chain ufw-not-local, rule handle 11 (xt return)"},
      {"a range of another shape than two bounds cannot be judged",
       Ruleset("drop",
               {Rule({Match("==", kUdpDport, {{"range", {{"low", 1}, {"high", 2}}}}), kAccept})}),
       Kind::kUnclear, "policy drop unless a rule whose condition cannot be judged"},
      {"a chain jumped to twice, returning both times",
       Ruleset("drop", {Rule({Jump("jump", "c0")}), kAllowPort}, TwiceJumpedChains(3)),
       Kind::kAccepted, ""},
      // nft refuses to load either; a dump that has them tells nothing, and fast.
      {"a jump loop between two chains",
       Ruleset("accept", {Rule({Jump("jump", "a")})},
               {{"a", {Rule({Jump("goto", "b")})}}, {"b", {Rule({Jump("jump", "a")})}}}),
       Kind::kUnclear, "table inet t, chain a is jumped to from a chain it leads to"},
      {"chains that each jump twice to the next, thirty deep",
       Ruleset("accept", {Rule({Jump("jump", "c0")})}, TwiceJumpedChains(30)), Kind::kUnclear,
       "too often to follow"},
      {"a drop on a named set cannot be ruled out",
       Ruleset("accept", {Rule({Match("==", kSaddr, "@blocked"), kDrop})}), Kind::kUnclear,
       "let in unless a rule whose condition cannot be judged here takes it another way: table "
       "inet t, chain input, rule handle 10 (ip saddr @blocked drop)"},
  };
  for (const Case& test : cases) {
    // No saved rules are passed here, so an xt match, such as the addrtype one in ufw-not-local,
    // has to stay undecided.
    const FirewallVerdict verdict = JudgeUnitReply(test.ruleset, "eth0");
    EXPECT_EQ(verdict.kind, test.kind) << test.name << ": " << verdict.where;
    EXPECT_NE(verdict.where.find(test.where), std::string::npos)
        << test.name << ": " << verdict.where;
    // Counts the rules of the dump to hold the walk to a bound linear in its size. Thirty doubled
    // chains and the jump into them are 61 rules, so at most 248 visits are allowed, where
    // following each jump afresh would take more than two billion.
    long rules = 0;
    // The ruleset is const here, and operator[] on a const json needs the key to exist; a new row
    // must have "nftables" even when it lists nothing.
    for (const json& item : test.ruleset["nftables"]) {
      rules += item.contains("rule") ? 1 : 0;
    }
    // The added 1 keeps the bound above zero for a ruleset without rules, which gets 4.
    EXPECT_LE(verdict.ruleVisits, 4 * (rules + 1)) << test.name;
  }
}

// A datagram accepted in one base chain still meets the others on the hook; a drop in any
// of them ends it.
TEST(FirewallWalk, EveryInputBaseChainMustLetItIn) {
  // The first table accepts the port by a rule at priority 0. The second, at priority 10, has only
  // the established/related rule, which a NEW datagram does not match, so its drop policy decides.
  json ruleset = Ruleset("accept", {kAllowPort}, {}, 0, "first");
  const json later = Ruleset("drop", {kEstablished}, {}, 10, "second");
  // This copies the second dump whole, so the merged array holds two metainfo entries, and both
  // tables have a rule with handle 10. A handle is therefore only meaningful together with its
  // table.
  for (const json& item : later["nftables"]) {
    ruleset["nftables"].push_back(item);
  }
  FirewallVerdict verdict = JudgeUnitReply(ruleset, "eth0");
  EXPECT_EQ(verdict.kind, Kind::kDropped);
  EXPECT_EQ(verdict.where, "table inet second, chain input: policy drop");
  // The command has to name the table that drops, not the one that accepted. It uses insert
  // because that puts the rule at the head of the chain; add would append it, behind any rule that
  // already drops.
  EXPECT_EQ(verdict.fix, "nft insert rule inet second input udp dport 51310 accept");

  // Chains on other hooks and IPv6-only tables are not on the way.
  json output = Ruleset("drop", {});
  // Both rulesets below have a drop policy and no rules, so an accept can only come from the chain
  // being left out of the walk.
  output["nftables"][2]["chain"]["hook"] = "output";
  EXPECT_EQ(JudgeUnitReply(output, "eth0").kind, Kind::kAccepted);
  json ip6 = Ruleset("drop", {});
  // Only the chain's family changes and the table entry keeps "inet", so this passes only if the
  // chain's own family is what counts.
  ip6["nftables"][2]["chain"]["family"] = "ip6";
  EXPECT_EQ(JudgeUnitReply(ip6, "eth0").kind, Kind::kAccepted);
}

// A plain table gets an nft command, as the test above shows. Here the table name "firewalld" and
// a "ufw-" chain holding the drop must turn the advice into that tool's own command.
TEST(FirewallWalk, TheFixNamesTheFirewallThatOwnsTheChain) {
  EXPECT_EQ(JudgeUnitReply(Ruleset("drop", {}, {}, 10, "firewalld"), "eth0").fix,
            "firewall-cmd --permanent --add-service=kzd01-setting-tool && firewall-cmd --reload");
  // The base chain itself accepts; the drop sits in the chain jumped to, so the owner has to be
  // told from where the datagram was dropped.
  const json ufw = Ruleset("accept", {Rule({Jump("jump", "ufw-user-input")})},
                           {{"ufw-user-input", {Rule({kDrop})}}}, 0, "filter");
  EXPECT_EQ(JudgeUnitReply(ufw, "eth0").fix, "ufw allow kzd01-setting-tool");
}

// iptables-nft rules as a ufw-like setup leaves them: nft's JSON names the conntrack, state,
// addrtype and multiport matches only, and iptables-nft-save says what they test.
constexpr const char* kIptablesJson = R"({"nftables": [
  {"table": {"family": "ip", "name": "filter", "handle": 1}},
  {"chain": {"family": "ip", "table": "filter", "name": "ufw-not-local", "handle": 1}},
  {"chain": {"family": "ip", "table": "filter", "name": "INPUT", "handle": 2, "type": "filter",
             "hook": "input", "prio": 0, "policy": "drop"}},
  {"rule": {"family": "ip", "table": "filter", "chain": "ufw-not-local", "handle": 6, "expr": [
    {"xt": {"type": "match", "name": "addrtype"}}, {"xt": {"type": "match", "name": "addrtype"}},
    {"counter": {"packets": 0, "bytes": 0}}, {"return": null}]}},
  {"rule": {"family": "ip", "table": "filter", "chain": "ufw-not-local", "handle": 7, "expr": [
    {"match": {"op": "==", "left": {"meta": {"key": "l4proto"}}, "right": "udp"}},
    {"xt": {"type": "match", "name": "multiport"}}, {"accept": null}]}},
  {"rule": {"family": "ip", "table": "filter", "chain": "ufw-not-local", "handle": 8, "expr": [
    {"xt": {"type": "target", "name": "REJECT"}}]}},
  {"rule": {"family": "ip", "table": "filter", "chain": "INPUT", "handle": 3, "expr": [
    {"xt": {"type": "match", "name": "conntrack"}}, {"accept": null}]}},
  {"rule": {"family": "ip", "table": "filter", "chain": "INPUT", "handle": 4, "expr": [
    {"xt": {"type": "match", "name": "conntrack"}}, {"drop": null}]}},
  {"rule": {"family": "ip", "table": "filter", "chain": "INPUT", "handle": 5, "expr": [
    {"jump": {"target": "ufw-not-local"}}]}}]})";

// Writes the saved form of kIptablesJson, with two lines left open. Saved lines carry no handles,
// so they pair with the JSON rules by their place in the chain: the three INPUT lines are handles
// 3, 4 and 5, localRule is 6, portRule is 7 and the REJECT is 8. Adding or moving a line here
// without the same change in the JSON breaks that pairing.
std::string IptablesSave(const std::string& localRule, const std::string& portRule) {
  return "# Generated by iptables-nft-save\n*filter\n:INPUT DROP [0:0]\n"
         ":ufw-not-local - [0:0]\n"
         "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
         "-A INPUT -m state --state INVALID -j DROP\n"
         "-A INPUT -j ufw-not-local\n" +
         localRule + "\n" + portRule +
         "\n-A ufw-not-local -j REJECT --reject-with icmp-port-unreachable\nCOMMIT\n";
}

TEST(FirewallWalk, ReadsWhatIptablesMatchesTestFromTheSavedRules) {
  const json ruleset = json::parse(kIptablesJson);
  // Without the saved lines, each of those matches may or may not hold.
  EXPECT_EQ(JudgeUnitReply(ruleset, "eth0").kind, Kind::kUnclear);
  // The rows vary only the two open lines; the JSON ruleset is the same for all of them.
  struct SavedRulesCase {
    const char* name;
    std::string localRule;
    std::string portRule;
    Kind kind;
    std::string where;
  };
  // Both matches hold for the reply: a broadcast is not LOCAL, which the "!" turns into a match,
  // and the source is unicast. The rule returns to INPUT, whose jump was its last rule, so the
  // drop policy follows.
  const std::string returns =
      "-A ufw-not-local -m addrtype ! --dst-type LOCAL -m addrtype --src-type UNICAST -j RETURN";
  // In the other rows "--dst-type LOCAL" fails and handle 6 is passed over, leaving handle 7 to
  // decide. Ports 80,443 miss 51310 and the REJECT of handle 8 drops it; 51300:51320 holds it and
  // accepts; an unknown option leaves accept and REJECT both possible, hence unclear.
  const SavedRulesCase cases[] = {
      {"a broadcast from a unicast address returns, then the policy", returns,
       "-A ufw-not-local -p udp -m multiport --dports 80,443 -j ACCEPT", Kind::kDropped,
       "table ip filter, chain INPUT: policy drop"},
      {"a local-only return does not take a broadcast",
       "-A ufw-not-local -m addrtype --dst-type LOCAL -m addrtype --src-type UNICAST -j RETURN",
       "-A ufw-not-local -p udp -m multiport --dports 80,443 -j ACCEPT", Kind::kDropped,
       "chain ufw-not-local, rule handle 8 (xt)"},
      {"a port range holding 51310",
       "-A ufw-not-local -m addrtype --dst-type LOCAL -m addrtype --src-type UNICAST -j RETURN",
       "-A ufw-not-local -p udp -m multiport --dports 51300:51320,80 -j ACCEPT", Kind::kAccepted,
       ""},
      {"an option the walk does not know",
       "-A ufw-not-local -m addrtype --dst-type LOCAL -m addrtype --src-type UNICAST -j RETURN",
       "-A ufw-not-local -p udp -m multiport --dports 51310 --some-flag -j ACCEPT", Kind::kUnclear,
       "rule handle 7"},
  };
  for (const SavedRulesCase& test : cases) {
    // Goes through the real parser rather than a hand-made map, so a change in how lines are split
    // or keyed shows up here too.
    const SavedRules saved = ParseIptablesSave(IptablesSave(test.localRule, test.portRule));
    const FirewallVerdict verdict = JudgeUnitReply(ruleset, "eth0", saved);
    EXPECT_EQ(verdict.kind, test.kind) << test.name << ": " << verdict.where;
    EXPECT_NE(verdict.where.find(test.where), std::string::npos)
        << test.name << ": " << verdict.where;
  }
  // Saved lines that are not the chain's rules (another count) are not used.
  const SavedRules stale = ParseIptablesSave("*filter\n-A INPUT -j ACCEPT\nCOMMIT\n");
  // INPUT has three rules in the JSON against one saved line, and ufw-not-local has no saved line
  // at all, so the result must be the same as without saved rules and not the accept this line
  // would suggest.
  EXPECT_EQ(JudgeUnitReply(ruleset, "eth0", stale).kind, Kind::kUnclear);
}

// Tries the parser and the judging of single matches directly, without a ruleset or a walk.
TEST(IptablesSave, JudgesTheMatchOptionsOfAUnitsReply) {
  const SavedRules saved = ParseIptablesSave(
      "*filter\n:INPUT ACCEPT [0:0]\n"
      "-A INPUT -m comment --comment \"two words\" -m conntrack ! --ctstate NEW -j DROP\n"
      "COMMIT\n*raw\n-A PREROUTING -j CT --notrack\nCOMMIT\n");
  // The size counts table and chain pairs that have rules: filter/INPUT and raw/PREROUTING. The
  // ":INPUT" declaration adds no entry.
  ASSERT_EQ(saved.size(), 2u);
  const std::vector<std::string>& rule = saved.at({"filter", "INPUT"}).at(0);
  // Words count from "-A" at 0, then the chain, "-m", "comment" and "--comment", so the quoted
  // text is word 5 and must be one word despite its blank.
  EXPECT_EQ(rule[5], "two words");
  // The occurrence counts from 0 among the matches of the same name in the line, and an empty
  // "holds" means the match cannot be judged.
  struct FixCase {
    std::string line;
    const char* xtName;
    int occurrence;
    std::optional<bool> holds;
  };
  // The last two rows show how an unknown flag combines with a known option: beside a failed
  // --dst-type the match is false whatever the flag means, beside one that holds it stays
  // undecided. The flag also must not swallow the option after it as its value.
  const FixCase cases[] = {
      {"-A I -m conntrack --ctstate NEW,UNTRACKED -j ACCEPT", "conntrack", 0, true},
      {"-A I -m conntrack ! --ctstate NEW -j DROP", "conntrack", 0, false},
      {"-A I -m state --state ESTABLISHED -j ACCEPT", "conntrack", 0, false},
      {"-A I -m conntrack --ctstatus CONFIRMED -j ACCEPT", "conntrack", 0, std::nullopt},
      {"-A I -m addrtype --dst-type BROADCAST -j DROP", "addrtype", 0, true},
      {"-A I -m addrtype --dst-type LOCAL -m addrtype --dst-type BROADCAST", "addrtype", 1, true},
      {"-A I -m addrtype --dst-type LOCAL -m addrtype --dst-type BROADCAST", "addrtype", 0, false},
      {"-A I -m addrtype --dst-type LOCAL", "addrtype", 1, std::nullopt},
      {"-A I -p udp -m multiport --sports 51311 -j ACCEPT", "multiport", 0, true},
      {"-A I -p udp -m multiport --ports 53,51311 -j ACCEPT", "multiport", 0, true},
      {"-A I -p udp -m multiport --dports domain -j ACCEPT", "multiport", 0, std::nullopt},
      {"-A I -m recent --rcheck -j DROP", "recent", 0, std::nullopt},
      {"-A I -m addrtype --dst-type LOCAL --limit-iface-in -j RETURN", "addrtype", 0, false},
      {"-A I -m addrtype --limit-iface-in --dst-type BROADCAST", "addrtype", 0, std::nullopt},
  };
  for (const FixCase& test : cases) {
    // The "*filter" line is needed, since the parser skips rules that come before any table line.
    const std::vector<std::string> words =
        ParseIptablesSave("*filter\n" + test.line + "\n").at({"filter", "I"}).at(0);
    // Comparing the optionals keeps three outcomes apart: an empty result does not equal false.
    EXPECT_EQ(SavedMatchHolds(words, test.xtName, test.occurrence), test.holds) << test.line;
  }
}

}  // namespace
}  // namespace kzd

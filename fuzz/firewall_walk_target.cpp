// The firewall walk over rulesets as `nft -j list ruleset` could print them, built from the
// input so that most are well formed: tables, chains with hooks, priorities and policies,
// rules of matches, counters, verdicts, jumps and gotos (loops between chains included),
// verdict maps and iptables-nft statements, with the odd value of a shape nft never prints.
// Whatever the ruleset, the walk ends with a verdict or "cannot tell" after looking at a few
// rules per rule for each of its walks, names the place of a drop, and cannot call a ruleset
// with nothing in it that drops a dropping one.
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>

#include "firewall_walk.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"

namespace kzd::fuzz {

namespace {

using nlohmann::json;

constexpr const char* kFamilies[] = {"inet", "ip", "ip6", "arp"};
constexpr const char* kTables[] = {"t", "filter", "firewalld"};
// Chain names by index; the last is jumped to but never declared.
constexpr const char* kChains[] = {"input",          "c1",     "c2", "c3", "c4", "c5", "c6",
                                   "ufw-user-input", "nowhere"};
constexpr std::size_t kMaxChains = 8;

// What a match may test, by index (seeds name them so).
json Left(std::uint8_t index) {
  const auto payload = [](const char* protocol, const char* field) {
    return json{{"payload", {{"protocol", protocol}, {"field", field}}}};
  };
  const auto key = [](const char* kind, const char* name) { return json{{kind, {{"key", name}}}}; };
  switch (index % 14) {
    case 0:
      return payload("udp", "dport");
    case 1:
      return payload("udp", "sport");
    case 2:
      return payload("th", "dport");
    case 3:
      return payload("tcp", "dport");
    case 4:
      return payload("ip", "saddr");
    case 5:
      return payload("ip", "daddr");
    case 6:
      return payload("ip", "protocol");
    case 7:
      return key("meta", "l4proto");
    case 8:
      return key("meta", "iifname");
    case 9:
      return key("meta", "pkttype");
    case 10:
      return key("ct", "state");
    case 11:
      return key("ct", "status");
    case 12:
      return json{{"fib", {{"flags", {"daddr"}}, {"result", "type"}}}};
    default:
      return json{{"socket", {{"key", "transparent"}}}};
  }
}

constexpr const char* kOps[] = {"==", "!=", "in", "<", ">", "<=", ">="};
constexpr const char* kWords[] = {"udp",      "eth0",        "eth*",     "lo",
                                  "new",      "established", "related",  "broadcast",
                                  "ipv4",     "ip",          "10.0.0.0", "255.255.255.255",
                                  "original", "untracked"};

json Value(FuzzInput& input, int depth = 0) {
  switch (input.Byte() % 10) {
    case 0:
      return input.Word();
    case 1:
      return 51310;
    case 2:
      return kWords[input.Byte() % std::size(kWords)];
    case 3: {
      json items = json::array();
      for (std::size_t n = input.Byte() % 4; n > 0 && depth < 3; --n) {
        items.push_back(Value(input, depth + 1));
      }
      return input.Byte() & 1 ? items : json{{"set", items}};
    }
    case 4:
      return {{"range", {input.Word(), input.Word()}}};
    case 5:
      return {{"prefix", {{"addr", kWords[10 + input.Byte() % 2]}, {"len", input.Byte() % 40}}}};
    case 6:
      return "@allowed";
    // Shapes nft does not print, which a damaged or hand-made dump may hold.
    case 7:
      return {{"range", {{"low", input.Byte()}, {"high", input.Byte()}}}};
    case 8:
      return {{"set", input.Word()}};
    default:
      return nullptr;
  }
}

json Verdict(FuzzInput& input) {
  const std::uint8_t choice = input.Byte();
  switch (choice % 7) {
    case 0:
      return {{"accept", nullptr}};
    case 1:
      return {{"drop", nullptr}};
    case 2:
      return {{"reject", {{"type", "icmpx"}}}};
    case 3:
    case 4:
      return {{choice % 7 == 3 ? "jump" : "goto",
               {{"target", kChains[input.Byte() % std::size(kChains)]}}}};
    case 5:
      return {{"return", nullptr}};
    default:
      return {{"queue", {{"num", 1}}}};
  }
}

// One statement of a rule; `drops` is set when it could drop the datagram.
json Statement(FuzzInput& input, bool& drops) {
  switch (input.Byte() % 8) {
    case 0:
      return {{"counter", {{"packets", 0}, {"bytes", 0}}}};
    case 1:
    case 2: {
      const json left = Left(input.Byte());
      return {{"match",
               {{"op", kOps[input.Byte() % std::size(kOps)]},
                {"left", left},
                {"right", Value(input)}}}};
    }
    case 3:
    case 4: {
      json verdict = Verdict(input);
      drops = drops || verdict.contains("drop") || verdict.contains("reject") ||
              verdict.contains("queue");
      return verdict;
    }
    case 5: {
      json entries = json::array();
      for (std::size_t n = input.Byte() % 4; n > 0; --n) {
        const json value = Value(input);
        entries.push_back({value, Verdict(input)});
      }
      drops = true;
      return {{"vmap", {{"key", Left(input.Byte())}, {"data", {{"set", entries}}}}}};
    }
    case 6: {
      const std::uint8_t choice = input.Byte();
      constexpr const char* kNames[] = {"conntrack", "addrtype", "multiport", "ACCEPT",
                                        "DROP",      "REJECT",   "LOG"};
      const char* name = kNames[choice % std::size(kNames)];
      const bool target = choice % std::size(kNames) >= 3;
      drops = drops || (target && name[0] != 'A' && name[0] != 'L');
      return {{"xt", {{"type", target ? "target" : "match"}, {"name", name}}}};
    }
    default: {
      const std::uint8_t odd = input.Byte() % 4;
      return odd == 0   ? json("counter")
             : odd == 1 ? json::object()
             : odd == 2 ? json{{"match", 5}}
                        : json{{"jump", nullptr}};
    }
  }
}

}  // namespace

int FuzzFirewallWalk(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  json items = json::array({{{"metainfo", {{"json_schema_version", 1}}}}});
  const std::uint8_t where = input.Byte();
  const char* family = kFamilies[where % std::size(kFamilies)];
  const char* table = kTables[(where / 4) % std::size(kTables)];
  items.push_back({{"table", {{"family", family}, {"name", table}}}});
  const std::size_t chains = 1 + input.Byte() % kMaxChains;
  bool mayDrop = false;
  for (std::size_t i = 0; i < chains; ++i) {
    const std::uint8_t shape = input.Byte();
    json chain = {{"family", shape & 8 ? "ip6" : family}, {"table", table}, {"name", kChains[i]}};
    if (shape & 1) {
      chain["type"] = "filter";
      chain["hook"] = shape & 4 ? "output" : "input";
      chain["prio"] = static_cast<std::int8_t>(input.Byte());
      chain["policy"] = shape & 2 ? "drop" : "accept";
      mayDrop = mayDrop || (shape & 2) != 0;
    }
    items.push_back({{"chain", chain}});
  }
  long rules = 0;
  for (long handle = 2; !input.Empty(); ++handle) {
    json expr = json::array();
    const std::size_t chain = input.Byte() % chains;
    for (std::size_t n = input.Byte() % 6; n > 0; --n) {
      expr.push_back(Statement(input, mayDrop));
    }
    items.push_back({{"rule",
                      {{"family", family},
                       {"table", table},
                       {"chain", kChains[chain]},
                       {"handle", handle},
                       {"expr", expr}}}});
    ++rules;
  }
  const json ruleset = {{"nftables", items}};

  FirewallVerdict verdict;
  try {
    verdict = JudgeUnitReply(ruleset, "eth0");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fuzz: %s\n", error.what());
    Check(false, "the walk copes with any dump");
  }
  // Each walk looks at each rule a few times at most; a judgement takes up to 256 walks.
  Check(verdict.ruleVisits >= 0 && verdict.ruleVisits <= 256 * 4 * (rules + 1),
        "the walk's work is bounded by the number of rules");
  switch (verdict.kind) {
    case FirewallVerdict::Kind::kAccepted:
      break;
    case FirewallVerdict::Kind::kDropped:
      Check(mayDrop, "only a ruleset with something that drops drops");
      Check(!verdict.where.empty() && !verdict.fix.empty(), "a drop is named and has a fix");
      break;
    case FirewallVerdict::Kind::kUnclear:
      Check(!verdict.where.empty(), "cannot tell says why");
      break;
    default:
      Check(false, "a verdict or cannot tell");
  }
  const FirewallVerdict again = JudgeUnitReply(ruleset, "eth0");
  Check(again.kind == verdict.kind && again.where == verdict.where,
        "the same ruleset is judged the same");
  return 0;
}

}  // namespace kzd::fuzz

#include "firewall_walk.h"

#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "wire_format.h"

namespace kzd {

namespace {

using nlohmann::json;

// Members of the dump, read without trusting its shape: a missing member or a value of another
// type reads as null, "" or the fallback.
const json& Get(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) {
    return kNull;
  }
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

std::string Str(const json& object, const char* key, const std::string& fallback = "") {
  const json& value = Get(object, key);
  return value.is_string() ? value.get<std::string>() : fallback;
}

long long Int(const json& object, const char* key, long long fallback = 0) {
  const json& value = Get(object, key);
  return value.is_number_integer() ? value.get<long long>() : fallback;
}

enum class Truth { kNo, kYes, kMaybe };

// What the datagram holds in one field: a value, nothing the walk can know, or no such field
// at all (a TCP port of a UDP datagram: the match fails whatever it compares).
struct Field {
  enum class Kind { kKnown, kUnknown, kAbsent };
  Kind kind = Kind::kUnknown;
  json value;
};

Field Known(json value) {
  return {Field::Kind::kKnown, std::move(value)};
}

constexpr int kUdpProtocol = 17;

Field PayloadField(const json& payload) {
  const std::string protocol = Str(payload, "protocol");
  const std::string field = Str(payload, "field");
  if (protocol == "udp" || protocol == "th") {
    if (field == "dport") {
      return Known(int{kPcPort});
    }
    if (field == "sport") {
      return Known(int{kUnitPort});
    }
    return {};
  }
  if (protocol == "ip") {
    if (field == "protocol") {
      return Known("udp");
    }
    if (field == "daddr") {
      return Known("255.255.255.255");  // units answer by broadcast
    }
    if (field == "version") {
      return Known(4);
    }
    return {};
  }
  // Headers an IPv4 UDP datagram does not carry.
  static const char* const kAbsent[] = {"tcp",  "icmp", "ip6", "icmpv6",  "sctp",
                                        "dccp", "esp",  "ah",  "udplite", "comp"};
  for (const char* absent : kAbsent) {
    if (protocol == absent) {
      return {Field::Kind::kAbsent, nullptr};
    }
  }
  return {};
}

Field DatagramField(const json& left, const std::string& interfaceName) {
  if (!left.is_object()) {
    return {};
  }
  if (left.contains("payload")) {
    return PayloadField(left["payload"]);
  }
  if (left.contains("meta")) {
    const std::string key = Str(left["meta"], "key");
    if (key == "l4proto") {
      return Known("udp");
    }
    if (key == "nfproto") {
      return Known("ipv4");
    }
    if (key == "protocol") {
      return Known("ip");
    }
    if (key == "iifname" || key == "iif") {
      return Known(interfaceName);
    }
    if (key == "pkttype") {
      return Known("broadcast");
    }
    return {};
  }
  if (left.contains("ct")) {
    const std::string key = Str(left["ct"], "key");
    if (key == "state") {
      return Known("new");
    }
    if (key == "status") {
      return Known(json::array());  // not NATed, not confirmed: no status flag
    }
    if (key == "direction") {
      return Known("original");
    }
    return {};
  }
  if (left.contains("fib")) {
    const json& fib = left["fib"];
    const json flags = Get(fib, "flags");
    if (Str(fib, "result") == "type" &&
        std::find(flags.begin(), flags.end(), "daddr") != flags.end()) {
      return Known("broadcast");
    }
  }
  return {};
}

std::optional<std::uint32_t> Address(const json& text) {
  in_addr address{};
  if (!text.is_string() || inet_pton(AF_INET, text.get<std::string>().c_str(), &address) != 1) {
    return std::nullopt;
  }
  return ntohl(address.s_addr);
}

bool EqualValue(const json& value, const json& right) {
  if (value == right) {
    return true;
  }
  // The protocol may be written by name or number.
  if (value == "udp" && right == kUdpProtocol) {
    return true;
  }
  // Interface names: "eth*" matches every name starting with "eth".
  if (value.is_string() && right.is_string()) {
    const std::string name = value.get<std::string>();
    const std::string pattern = right.get<std::string>();
    return !pattern.empty() && pattern.back() == '*' &&
           name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return false;
}

// Whether the value is in what the right side names; nothing when that is a named set.
std::optional<bool> Contains(const json& value, const json& right) {
  if (right.is_string() && right.get<std::string>().starts_with('@')) {
    return std::nullopt;
  }
  if (value.is_array()) {  // a flag set: matches only flags it holds, and it holds none
    return false;
  }
  if (right.is_array() || (right.is_object() && right.contains("set"))) {
    const json& items = right.is_array() ? right : right["set"];
    if (!items.is_array()) {
      return std::nullopt;
    }
    bool unknown = false;
    for (const json& item : items) {
      const std::optional<bool> in = Contains(value, item);
      if (in == true) {
        return true;
      }
      unknown = unknown || !in;
    }
    return unknown ? std::nullopt : std::optional<bool>(false);
  }
  if (right.is_object() && right.contains("range")) {
    const json& range = right["range"];
    // An array of two bounds; of another shape, say an object of two members, it is no range.
    if (value.is_number() && range.is_array() && range.size() == 2 && range[0].is_number() &&
        range[1].is_number()) {
      return range[0] <= value && value <= range[1];
    }
    return std::nullopt;
  }
  if (right.is_object() && right.contains("prefix")) {
    const std::optional<std::uint32_t> address = Address(value);
    const std::optional<std::uint32_t> network = Address(Get(right["prefix"], "addr"));
    const int length = Int(right["prefix"], "len", -1);
    if (!address || !network || length < 0 || length > 32) {
      return std::nullopt;
    }
    const std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    return (*address & mask) == (*network & mask);
  }
  if (right.is_object()) {
    return std::nullopt;
  }
  return EqualValue(value, right);
}

Truth Compare(const Field& field, const std::string& op, const json& right) {
  if (field.kind == Field::Kind::kAbsent) {
    return Truth::kNo;
  }
  if (field.kind == Field::Kind::kUnknown) {
    return Truth::kMaybe;
  }
  const json& value = field.value;
  std::optional<bool> holds;
  if (op == "==" || op == "in") {
    holds = Contains(value, right);
  } else if (op == "!=") {
    holds = Contains(value, right);
    if (holds) {
      holds = !*holds;
    }
  } else if (value.is_number() && right.is_number()) {
    if (op == "<") {
      holds = value < right;
    } else if (op == ">") {
      holds = value > right;
    } else if (op == "<=") {
      holds = value <= right;
    } else if (op == ">=") {
      holds = value >= right;
    }
  }
  if (!holds) {
    return Truth::kMaybe;
  }
  return *holds ? Truth::kYes : Truth::kNo;
}

std::string ValueText(const json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_array()) {
    std::string text;
    // Appended, not (separator + text): g++ 12 at -O2 and above takes the prepend to a
    // temporary string for an overlapping copy (-Wrestrict, a false positive).
    for (const json& item : value) {
      if (!text.empty()) {
        text += ',';
      }
      text += ValueText(item);
    }
    return text;
  }
  if (value.is_object() && value.contains("set")) {
    return "{ " + ValueText(value["set"]) + " }";
  }
  if (value.is_object() && value.contains("range") && value["range"].is_array() &&
      value["range"].size() == 2) {
    return ValueText(value["range"][0]) + "-" + ValueText(value["range"][1]);
  }
  if (value.is_object() && value.contains("prefix")) {
    return ValueText(Get(value["prefix"], "addr")) + "/" + ValueText(Get(value["prefix"], "len"));
  }
  return value.dump();
}

std::string ExpressionText(const json& expression) {
  if (expression.is_object() && expression.size() == 1) {
    // items() hands out proxies by value: keep the key and the element, not the proxy.
    const std::string kind = expression.begin().key();
    const json& body = expression.begin().value();
    if (kind == "payload") {
      return Str(body, "protocol", "?") + " " + Str(body, "field", "?");
    }
    if (kind == "meta" || kind == "ct") {
      return kind + " " + Str(body, "key", "?");
    }
    if (kind == "fib") {
      return "fib " + ValueText(Get(body, "flags")) + " " + Str(body, "result", "?");
    }
  }
  return ValueText(expression);
}

// A rule in about the words `nft list` uses, for the operator to find it.
std::string StatementText(const json& statement) {
  if (!statement.is_object() || statement.size() != 1) {
    return statement.dump();
  }
  const std::string kind = statement.begin().key();
  const json& body = statement.begin().value();
  if (kind == "match") {
    const std::string op = Str(body, "op", "==");
    return ExpressionText(Get(body, "left")) + (op == "==" ? " " : " " + op + " ") +
           ValueText(Get(body, "right"));
  }
  if (kind == "jump" || kind == "goto") {
    return kind + " " + Str(body, "target", "?");
  }
  if (kind == "vmap") {
    return ExpressionText(Get(body, "key")) + " vmap";
  }
  return kind;
}

std::string RuleText(const json& rule) {
  std::string text;
  for (const json& statement : Get(rule, "expr")) {
    if (statement.contains("counter")) {
      continue;
    }
    // Appended for g++ 12's false -Wrestrict, as in ValueText.
    if (!text.empty()) {
      text += ' ';
    }
    text += StatementText(statement);
  }
  return text;
}

struct ChainKey {
  std::string family, table, name;
  auto operator<=>(const ChainKey&) const = default;
};

std::string ChainText(const ChainKey& chain) {
  return "table " + chain.family + " " + chain.table + ", chain " + chain.name;
}

// A rule as the verdict names it: its chain, handle and text.
std::string RuleWhere(const ChainKey& chain, const json& rule) {
  // Appended piece by piece for g++ 12's false -Wrestrict, as in ValueText.
  std::string where = ChainText(chain);
  where += ", rule handle ";
  where += std::to_string(Int(rule, "handle"));
  where += " (";
  where += RuleText(rule);
  where += ")";
  return where;
}

// The statement that ends a rule's walk: a verdict, or a verdict map.
bool IsVerdict(const std::string& kind) {
  return kind == "accept" || kind == "drop" || kind == "reject" || kind == "jump" ||
         kind == "goto" || kind == "return" || kind == "queue" || kind == "vmap";
}

// What one rule does to the datagram: whether its conditions hold, and the statement that
// ends it (nullptr when none does).
struct RuleEffect {
  Truth truth = Truth::kYes;
  const json* verdict = nullptr;
  std::string verdictKind;  // the statement's kind; an iptables target as "accept" or "drop"
};

// The verdict a verdict map's entries give the key: nullptr when no entry holds it, nothing
// when the key or an entry cannot be judged.
std::optional<const json*> MapVerdict(const Field& key, const json& entries) {
  if (key.kind != Field::Kind::kKnown || !entries.is_array()) {
    return std::nullopt;
  }
  for (const json& entry : entries) {
    const std::optional<bool> in =
        entry.is_array() && entry.size() == 2 ? Contains(key.value, entry[0]) : std::nullopt;
    if (!in) {
      return std::nullopt;
    }
    if (*in) {
      return &entry[1];
    }
  }
  return nullptr;
}

// A verdict map's harshest verdict, the one a user most needs to hear of.
const json* HarshestVerdict(const json& entries) {
  const json* harshest = nullptr;
  for (const json& entry : entries) {
    const json* target = entry.is_array() && entry.size() == 2 ? &entry[1] : nullptr;
    if (target != nullptr && target->is_object() && !target->empty()) {
      const std::string kind = target->items().begin().key();
      if (harshest == nullptr || kind == "drop" || kind == "reject") {
        harshest = target;
      }
    }
  }
  return harshest;
}

class Walker {
 public:
  Walker(const json& ruleset, std::string interfaceName, const SavedRules& saved)
      : interfaceName_(std::move(interfaceName)), saved_(saved) {
    for (const json& item : Get(ruleset, "nftables")) {
      if (item.contains("chain")) {
        const json& chain = item["chain"];
        const ChainKey key{Str(chain, "family"), Str(chain, "table"), Str(chain, "name")};
        chains_[key] = &chain;
        if (Str(chain, "hook") == "input" && (key.family == "ip" || key.family == "inet")) {
          bases_.push_back(key);
        }
        if (key.name.starts_with("ufw")) {
          ufwTables_.push_back({key.family, key.table, ""});
        }
      } else if (item.contains("rule")) {
        const json& rule = item["rule"];
        rules_[{Str(rule, "family"), Str(rule, "table"), Str(rule, "chain")}].push_back(&rule);
        ++ruleCount_;
      }
    }
    std::stable_sort(bases_.begin(), bases_.end(), [this](const ChainKey& a, const ChainKey& b) {
      return Int(*chains_[a], "prio") < Int(*chains_[b], "prio");
    });
  }

  // Walks once for every way the undecidable rules on the way could go (each either applies
  // or not), and judges by what all those walks agree on.
  FirewallVerdict Judge() {
    std::vector<std::vector<bool>> pending = {{}};
    std::vector<Outcome> outcomes;
    while (!pending.empty()) {
      if (outcomes.size() == kMaxWalks) {
        return {FirewallVerdict::Kind::kUnclear,
                "too many rules whose conditions cannot be judged here", ""};
      }
      decisions_ = std::move(pending.back());
      pending.pop_back();
      const std::size_t given = decisions_.size();
      outcomes.push_back(WalkBaseChains());
      if (stop_) {
        return WithVisits({FirewallVerdict::Kind::kUnclear, *stop_, ""});
      }
      // Every undecided rule met beyond the given decisions was taken as not applying; walk
      // again with each of them applying.
      for (std::size_t at = given; at < decisions_.size(); ++at) {
        std::vector<bool> other(decisions_.begin(), decisions_.begin() + at);
        other.push_back(true);
        pending.push_back(std::move(other));
      }
    }
    // The first walk took no undecidable rule: the verdict of the rules as far as they are
    // known.
    const Outcome& plain = outcomes.front();
    bool agree = true;
    for (const Outcome& outcome : outcomes) {
      agree = agree && outcome.result == plain.result;
    }
    if (agree && plain.result == Result::kDrop) {
      return WithVisits({FirewallVerdict::Kind::kDropped, plain.where, Fix(plain.chain)});
    }
    if (agree) {
      return WithVisits({});
    }
    std::string doubts;
    for (std::size_t i = 0; i < doubts_.size() && i < 3; ++i) {
      doubts += (i == 0 ? "" : "; ") + doubts_[i];
    }
    return WithVisits(
        {FirewallVerdict::Kind::kUnclear,
         std::string(plain.result == Result::kDrop ? "dropped by " + plain.where : "let in") +
             " unless a rule whose condition cannot be judged here takes it another way: " + doubts,
         ""});
  }

 private:
  enum class Result { kAccept, kDrop, kFall };
  struct Outcome {
    Result result = Result::kFall;
    ChainKey chain;
    std::string where;
  };
  static constexpr std::size_t kMaxWalks = 256;
  // A walk meets a chain again only where it is jumped to from several places; a few visits
  // per rule is more than any loaded ruleset needs, and keeps a dump whose jumps branch again
  // and again (each chain jumping twice to the next) from taking for ever.
  static constexpr long kVisitsPerRule = 4;

  FirewallVerdict WithVisits(FirewallVerdict verdict) const {
    verdict.ruleVisits = totalVisits_;
    return verdict;
  }

  Outcome WalkBaseChains() {
    decided_ = 0;
    visits_ = 0;
    for (const ChainKey& base : bases_) {
      const Outcome outcome = Walk(base, 0);
      if (stop_) {
        return {};
      }
      if (outcome.result == Result::kDrop) {
        return outcome;
      }
      if (outcome.result == Result::kFall && Str(*chains_[base], "policy", "accept") != "accept") {
        return {Result::kDrop, base, ChainText(base) + ": policy " + Str(*chains_[base], "policy")};
      }
      // Accepted here; the next base chain on the hook still sees the datagram.
    }
    return {Result::kAccept, {}, ""};
  }

  // The saved iptables lines of a chain of an ip table, when they are the chain's rules.
  const std::vector<std::vector<std::string>>* SavedLines(const ChainKey& chain,
                                                          std::size_t count) const {
    if (chain.family != "ip") {
      return nullptr;
    }
    const auto found = saved_.find({chain.table, chain.name});
    return found != saved_.end() && found->second.size() == count ? &found->second : nullptr;
  }

  // Whether the undecidable rule met next applies in this walk.
  bool Applies(const std::string& where) {
    if (std::find(doubts_.begin(), doubts_.end(), where) == doubts_.end()) {
      doubts_.push_back(where);
    }
    if (decided_ == decisions_.size()) {
      decisions_.push_back(false);
    }
    return decisions_[decided_++];
  }

  std::string Fix(const ChainKey& chain) const {
    if (chain.table == "firewalld") {
      return "firewall-cmd --permanent --add-service=kzd01-setting-tool && firewall-cmd --reload";
    }
    for (const ChainKey& ufw : ufwTables_) {
      if (ufw.family == chain.family && ufw.table == chain.table) {
        return "ufw allow kzd01-setting-tool";
      }
    }
    return "nft insert rule " + chain.family + " " + chain.table + " " + chain.name +
           " udp dport " + kPcPortText + " accept";
  }

  // Runs one rule's statements up to the one that ends it; `savedRule` is the rule's
  // iptables-nft-save line when it is known.
  RuleEffect Evaluate(const json& rule, const std::vector<std::string>* savedRule) const {
    RuleEffect effect;
    std::map<std::string, int> xtSeen;
    for (const json& statement : Get(rule, "expr")) {
      if (!statement.is_object() || statement.empty()) {
        continue;
      }
      const std::string kind = statement.items().begin().key();
      const std::string xtType = kind == "xt" ? Str(statement["xt"], "type") : "";
      Truth holds = Truth::kYes;
      if (kind == "match") {
        const json& match = statement["match"];
        holds = Compare(DatagramField(Get(match, "left"), interfaceName_), Str(match, "op", "=="),
                        Get(match, "right"));
      } else if (xtType == "match") {
        const std::string name = Str(statement["xt"], "name");
        const int occurrence = xtSeen[name]++;
        const std::optional<bool> saved =
            savedRule != nullptr ? SavedMatchHolds(*savedRule, name, occurrence) : std::nullopt;
        holds = !saved ? Truth::kMaybe : (*saved ? Truth::kYes : Truth::kNo);
      } else if (xtType == "target") {
        const std::string target = Str(statement["xt"], "name");
        if (target == "REJECT" || target == "DROP" || target == "ACCEPT") {
          return {effect.truth, &statement, target == "ACCEPT" ? "accept" : "drop"};
        }
      } else if (IsVerdict(kind)) {
        return {effect.truth, &statement, kind};
      }
      if (holds == Truth::kNo) {
        return {Truth::kNo, nullptr, ""};
      }
      if (holds == Truth::kMaybe) {
        effect.truth = Truth::kMaybe;
      }
    }
    return effect;
  }

  // Puts the verdict a verdict map gives the datagram in the map's place. A key or an entry
  // the walk cannot judge makes the rule undecidable, taken as the map's harshest verdict.
  // False when the map gives no verdict.
  bool ChooseFromMap(RuleEffect& effect) const {
    const json& map = (*effect.verdict)["vmap"];
    const json& entries = Get(Get(map, "data"), "set");
    const std::optional<const json*> found =
        MapVerdict(DatagramField(Get(map, "key"), interfaceName_), entries);
    if (!found) {
      effect.truth = Truth::kMaybe;
    }
    const json* chosen = found ? *found : HarshestVerdict(entries);
    if (chosen == nullptr || !chosen->is_object() || chosen->empty()) {
      return false;
    }
    effect.verdict = chosen;
    effect.verdictKind = chosen->items().begin().key();
    return true;
  }

  // Where a rule's verdict takes the datagram; nothing when the walk goes on with the next
  // rule of the chain.
  std::optional<Outcome> Follow(const ChainKey& chain, const RuleEffect& effect,
                                const std::string& where, int depth) {
    const std::string& kind = effect.verdictKind;
    if (kind == "accept") {
      return Outcome{Result::kAccept, chain, where};
    }
    if (kind == "drop" || kind == "reject") {
      return Outcome{Result::kDrop, chain, where};
    }
    if (kind == "return") {
      return Outcome{};
    }
    if (kind == "jump" || kind == "goto") {
      const ChainKey target{chain.family, chain.table,
                            Str(effect.verdict->items().begin().value(), "target")};
      const Outcome outcome = Walk(target, depth + 1);
      if (outcome.result != Result::kFall || kind == "goto") {
        return outcome;
      }
      return std::nullopt;
    }
    // queue: a program in user space decides.
    if (Applies(where)) {
      return Outcome{Result::kDrop, chain, where};
    }
    return std::nullopt;
  }

  Outcome Walk(const ChainKey& chain, int depth) {
    if (depth > 32) {
      return {};
    }
    // Chains cannot loop in a loaded ruleset (nft refuses it): such a dump tells nothing.
    if (std::find(path_.begin(), path_.end(), chain) != path_.end()) {
      stop_ = ChainText(chain) + " is jumped to from a chain it leads to";
      return {};
    }
    path_.push_back(chain);
    const Outcome outcome = WalkRules(chain, depth);
    path_.pop_back();
    return outcome;
  }

  Outcome WalkRules(const ChainKey& chain, int depth) {
    const std::vector<const json*>& rules = rules_[chain];
    const std::vector<std::vector<std::string>>* savedLines = SavedLines(chain, rules.size());
    for (std::size_t index = 0; index < rules.size() && !stop_; ++index) {
      if (++visits_ > kVisitsPerRule * (ruleCount_ + 1)) {
        stop_ = "the chains jump to each other too often to follow";
        return {};
      }
      ++totalVisits_;
      const json& rule = *rules[index];
      RuleEffect effect = Evaluate(rule, savedLines != nullptr ? &(*savedLines)[index] : nullptr);
      if (effect.truth == Truth::kNo || effect.verdict == nullptr ||
          (effect.verdictKind == "vmap" && !ChooseFromMap(effect))) {
        continue;
      }
      // Every walk names the same rules again: each is written out once.
      auto [named, added] = whereOf_.try_emplace(&rule);
      if (added) {
        named->second = RuleWhere(chain, rule);
      }
      const std::string& where = named->second;
      if (effect.truth == Truth::kMaybe && !Applies(where)) {
        continue;
      }
      if (const std::optional<Outcome> outcome = Follow(chain, effect, where, depth)) {
        return *outcome;
      }
    }
    return {};
  }

  std::string interfaceName_;
  const SavedRules& saved_;
  std::map<ChainKey, const json*> chains_;
  std::map<ChainKey, std::vector<const json*>> rules_;
  std::vector<ChainKey> bases_;
  std::vector<ChainKey> ufwTables_;
  std::vector<bool> decisions_;  // of the undecidable rules met so far, in walk order
  std::size_t decided_ = 0;
  std::vector<std::string> doubts_;  // the undecidable rules met by any walk
  long ruleCount_ = 0;
  std::vector<ChainKey> path_;  // the chains the walk is in, the base chain first
  long visits_ = 0;             // rules looked at by the current walk
  long totalVisits_ = 0;
  std::optional<std::string> stop_;             // why the walks were given up
  std::map<const json*, std::string> whereOf_;  // rules as verdicts and doubts name them
};

}  // namespace

FirewallVerdict JudgeUnitReply(const json& ruleset, const std::string& interfaceName,
                               const SavedRules& saved) {
  return Walker(ruleset, interfaceName, saved).Judge();
}

}  // namespace kzd

/*
 * Splits iptables-save text into words per table and chain, and judges from the words of one rule
 * whether one of its matches holds for a unit's reply. ParseIptablesSave keeps the rules of a
 * chain in the order of the text; SavedMatchHolds finds the wanted match in a rule and puts its
 * options to OptionHolds one at a time. The answers have three values, and an empty one means
 * "cannot tell", which must not be taken for false. Nothing is kept between calls.
 */
#include "iptables_save.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "wire_format.h"

namespace kzd {

namespace {

// Words as the shell would split them; iptables-save quotes comments that hold blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Kept apart from the word's text so that a quoted empty string still counts as a word; losing
  // it would shift the words after it.
  bool inWord = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) {
        words.push_back(word);
      }
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) {
    words.push_back(word);
  }
  return words;
}

std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  std::istringstream parts(list);
  std::string item;
  while (std::getline(parts, item, ',')) {
    items.push_back(item);
  }
  return items;
}

bool Listed(const std::string& list, const std::string& wanted) {
  for (const std::string& item : Items(list)) {
    if (item == wanted) {
      return true;
    }
  }
  return false;
}

// "80,51300:51320": whether the port is one of them; nothing for a service name.
std::optional<bool> PortListed(const std::string& list, int port) {
  for (const std::string& item : Items(list)) {
    const std::size_t colon = item.find(':');
    char* end = nullptr;
    const long low = std::strtol(item.c_str(), &end, 10);
    // No digits at the start means a service name. Items are read in order, so "80,domain" still
    // answers true for port 80, while "domain,80" gives nothing.
    if (end == item.c_str()) {
      return std::nullopt;
    }
    long high = low;
    if (colon != std::string::npos) {
      high = std::strtol(item.c_str() + colon + 1, &end, 10);
    }
    // For a range, the second strtol has moved the end past the upper bound, so this one check
    // covers "80" and "51300:51320" alike.
    if (*end != '\0') {
      return std::nullopt;
    }
    if (low <= port && port <= high) {
      return true;
    }
  }
  return false;
}

// The modules nft names an xt match after: iptables-nft runs `-m state` as conntrack.
bool SameMatch(const std::string& module, const std::string& xtName) {
  return module == xtName || (xtName == "conntrack" && module == "state");
}

std::optional<bool> OptionHolds(const std::string& option, const std::string& value) {
  if (option == "--ctstate" || option == "--state") {
    return Listed(value, "NEW");
  }
  if (option == "--dst-type") {
    return Listed(value, "BROADCAST");
  }
  if (option == "--src-type") {
    return Listed(value, "UNICAST");
  }
  if (option == "--dports" || option == "--destination-ports") {
    return PortListed(value, kPcPort);
  }
  if (option == "--sports" || option == "--source-ports") {
    return PortListed(value, kUnitPort);
  }
  if (option == "--ports") {
    const std::optional<bool> destination = PortListed(value, kPcPort);
    const std::optional<bool> source = PortListed(value, kUnitPort);
    // One side that holds is enough, even if the other is unknown; a false needs both sides known.
    if (destination == true || source == true) {
      return true;
    }
    return destination && source ? std::optional<bool>(false) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

SavedRules ParseIptablesSave(std::string_view text) {
  SavedRules rules;
  std::istringstream lines{std::string(text)};
  std::string line;
  std::string table;
  while (std::getline(lines, line)) {
    if (line.starts_with('*')) {
      table = line.substr(1);
    } else if (line.starts_with("-A ") && !table.empty()) {
      std::vector<std::string> words = Words(line);
      if (words.size() >= 2) {
        // The key copies the chain name before push_back moves the words away.
        rules[{table, words[1]}].push_back(std::move(words));
      }
    }
  }
  return rules;
}

std::optional<bool> SavedMatchHolds(const std::vector<std::string>& rule, const std::string& xtName,
                                    int occurrence) {
  std::size_t at = 0;
  // The count goes up only on a match of the right name, so starting at -1 makes occurrence 0 the
  // first one. If none is found, the index runs to the end and the check below gives nothing.
  for (int seen = -1; at + 1 < rule.size(); ++at) {
    if (rule[at] == "-m" && SameMatch(rule[at + 1], xtName) && ++seen == occurrence) {
      break;
    }
  }
  if (at + 1 >= rule.size()) {
    return std::nullopt;
  }
  bool holds = true;
  bool known = true;
  bool tested = false;
  for (at += 2; at < rule.size();) {
    // The options run up to the next match or the target.
    if (rule[at] != "!" && !rule[at].starts_with("--")) {
      break;
    }
    bool negated = false;
    if (rule[at] == "!") {
      negated = true;
      ++at;
    }
    if (at >= rule.size() || !rule[at].starts_with("--")) {
      return std::nullopt;
    }
    // Some options are flags without a value (--limit-iface-in).
    const bool valued =
        at + 1 < rule.size() && !rule[at + 1].starts_with("-") && rule[at + 1] != "!";
    const std::optional<bool> option = OptionHolds(rule[at], valued ? rule[at + 1] : "");
    at += valued ? 2 : 1;
    tested = true;
    // For "! --ctstate NEW" the option is true and negated is true, so the match fails.
    if (!option) {
      known = false;
    } else if (*option == negated) {
      holds = false;
    }
  }
  // All options of a match must hold, so one known failure decides it even beside options that are
  // unknown.
  if (!holds) {
    return false;
  }
  // A match without options gives nothing, not true, since no test was seen.
  return known && tested ? std::optional<bool>(true) : std::nullopt;
}

}  // namespace kzd

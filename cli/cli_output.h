// Where kzd01ctl writes: results to stdout (plain or JSON), messages to stderr, so a script
// can take the results and still show the operator what went wrong.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzd::cli {

// One line on stderr, prefixed with the program name.
void PrintMessage(std::string_view text);

// One line on stdout.
void PrintLine(std::string_view text);

// Label and value pairs on stdout, values aligned in one column.
void PrintFields(const std::vector<std::pair<std::string, std::string>>& fields);

// Keys stay in the order the verb gives them. ASCII only, as every JSON the tool prints: a
// character past ASCII, a control character and DEL are \u escapes, so nothing in it acts on a
// terminal. Text from units and from the PC must be escaped first (TerminalText,
// TerminalTextOfUtf8): a string that is no valid UTF-8 cannot be printed as JSON.
void PrintJson(const nlohmann::ordered_json& value);

// kExitDone, or kExitBadInput after saying that --csv and --json exclude each other: for
// every verb that has --csv.
int CheckOutputFormat(bool json, bool csv);

}  // namespace kzd::cli

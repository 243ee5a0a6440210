/*
 * Results go to stdout and complaints to stderr, each call ending its own line. PrintJson builds
 * the whole text before writing, so a value that cannot be serialized leaves no partial JSON on
 * stdout.
 */
#include "cli_output.h"

#include <algorithm>
#include <iostream>

#include "exit_codes.h"

namespace kzd::cli {

void PrintMessage(std::string_view text) {
  std::cerr << "kzd01ctl: " << text << '\n';
}

void PrintLine(std::string_view text) {
  std::cout << text << '\n';
}

void PrintFields(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::size_t width = 0;
  for (const auto& [label, value] : fields) {
    width = std::max(width, label.size());
  }
  for (const auto& [label, value] : fields) {
    // Pads to the longest label plus two spaces: with labels of 4 and 9 bytes, both values start
    // after 11. Width counts bytes, so labels are expected to be ASCII.
    std::cout << label << std::string(width - label.size() + 2, ' ') << value << '\n';
  }
}

void PrintJson(const nlohmann::ordered_json& value) {
  std::string text = value.dump(2, ' ', /*ensure_ascii=*/true);
  // DEL is plain ASCII to JSON and can only stand inside a string.
  std::string out;
  out.reserve(text.size() + 1);
  for (const char ch : text) {
    if (ch == '\x7F') {
      out += "\\u007f";
    } else {
      out += ch;
    }
  }
  std::cout << out << '\n';
}

int CheckOutputFormat(bool json, bool csv) {
  if (json && csv) {
    PrintMessage("--csv and --json cannot be given together: choose one output format");
    return kExitBadInput;
  }
  return kExitDone;
}

}  // namespace kzd::cli

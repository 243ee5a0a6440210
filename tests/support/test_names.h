// Readable names for table-driven test cases: "name resolves first" -> "NameResolvesFirst".
#pragma once

#include <cctype>
#include <string>

namespace kzd::test {

inline std::string CaseName(const std::string& title) {
  std::string name;
  bool upper = true;
  for (const char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

}  // namespace kzd::test

#include "unit_state.h"

namespace kzd::sim {

bool IsNewFirmware(const std::array<char, kVersionSize>& version) {
  int number = 0;
  for (const char ch : version) {
    if (ch >= '0' && ch <= '9') {
      number = number * 10 + (ch - '0');
    }
  }
  return number >= 123;
}

}  // namespace kzd::sim

/*
 * Copies the version into a plain char array, the form the shared kzd::IsNewFirmware takes.
 */
#include "unit_state.h"

#include <algorithm>

#include "device_list.h"

namespace kzd::sim {

bool IsNewFirmware(const std::array<char, kVersionSize>& version) {
  char text[kVersionSize];
  std::copy(version.begin(), version.end(), text);
  return kzd::IsNewFirmware(text);
}

}  // namespace kzd::sim

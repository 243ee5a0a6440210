// The destination a test's frame endpoint was last given, kept the way the UDP socket keeps
// it: every unit by broadcast, or one unit's address; other modes leave it as it was.
#pragma once

#include <cstdint>

#include "frame_endpoint.h"

namespace kzd::test {

struct EndpointDestination {
  int mode = -1;              // none set yet
  std::uint32_t address = 0;  // network order; 0 for every unit

  void Set(int newMode, std::uint32_t addressNetOrder) {
    if (newMode == kDestinationEveryUnit) {
      mode = newMode;
      address = 0;
    } else if (newMode == kDestinationOneUnit) {
      mode = newMode;
      address = addressNetOrder;
    }
  }
};

}  // namespace kzd::test

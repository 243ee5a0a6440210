/*
 * Hands the requested version straight back, so 0 yields 0.
 */
#include "socket_startup.h"

namespace kzd {

std::uint16_t StartSockets(std::uint16_t requested) {
  return requested;
}

}  // namespace kzd

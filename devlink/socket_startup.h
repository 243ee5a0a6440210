// The sockets start-up of the tool. POSIX sockets need no start-up, so this always reports
// the version the tool asks for; the caller still checks it, as a platform that can fail here
// would need.
#pragma once

#include <cstdint>

namespace kzd {

// Major version in the low byte, minor in the high byte.
inline constexpr std::uint16_t kSocketsVersion = 0x0101;

// The sockets version that is available for `requested`; 0 when none is.
std::uint16_t StartSockets(std::uint16_t requested);

}  // namespace kzd

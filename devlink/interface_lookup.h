// Finds the network interface that carries a given IPv4 address (any of its addresses).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kzd {

// The name of the first interface with an IPv4 address equal to addressNetOrder, if any.
std::optional<std::string> InterfaceCarryingAddress(std::uint32_t addressNetOrder);

}  // namespace kzd

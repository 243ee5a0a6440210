// Gives a network interface the address and mask of the unit that lives on it, so a unit that
// was given a new IP address is reachable there by unicast, as a real unit would be.
#pragma once

#include <cstdint>
#include <string>

namespace kzd::sim {

// Replaces the interface's primary IPv4 address and mask (host order); the broadcast address
// follows the mask. Needs CAP_NET_ADMIN. Empty on success, otherwise why it failed.
std::string SetInterfaceAddress(const std::string& interfaceName, std::uint32_t address,
                                std::uint32_t mask);

}  // namespace kzd::sim

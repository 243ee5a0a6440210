// The texts every layer shows for addresses: MAC as "%02X:%02X:%02X:%02X:%02X:%02X", IPv4 as
// dotted decimal. One place, so the list view, the command line and the tests agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wire_format.h"

namespace kzd {

std::string MacText(std::span<const std::uint8_t, kMacSize> mac);

// Dotted decimal of an address in network order.
std::string DottedText(std::uint32_t addressNetOrder);

// Strict dotted quad: four decimal parts 0-255, nothing else. Unlike inet_addr it refuses
// shortened forms ("10.1") and the text of 255.255.255.255 is a valid result, not an error.
std::optional<std::uint32_t> ParseDottedAddress(std::string_view text);

// Six two-digit hexadecimal bytes in either case, separated by ':' or '-' (one kind).
std::optional<std::array<std::uint8_t, kMacSize>> ParseMacText(std::string_view text);

}  // namespace kzd

/*
 * Converts MAC and IPv4 addresses between their binary form and text. Formatting writes into fixed
 * buffers sized for the longest result, while parsing returns an empty optional for malformed
 * text, so no address value has to double as an error mark.
 */
#include "address_text.h"

#include <arpa/inet.h>

#include <cstdio>

namespace kzd {

std::string MacText(std::span<const std::uint8_t, kMacSize> mac) {
  // Six digit pairs and five colons make 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string DottedText(std::uint32_t addressNetOrder) {
  in_addr address{addressNetOrder};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text) {
  // inet_pton takes exactly four decimal parts and refuses leading zeros, which other
  // parsers would read as octal.
  if (text.size() >= INET_ADDRSTRLEN) {
    return std::nullopt;
  }
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string terminated(text);
  in_addr address{};
  if (inet_pton(AF_INET, terminated.c_str(), &address) != 1) {
    return std::nullopt;
  }
  return address.s_addr;
}

std::optional<std::array<std::uint8_t, kMacSize>> ParseMacText(std::string_view text) {
  constexpr std::size_t kLength = kMacSize * 3 - 1;
  // The length is checked first, so reading text[2] here and the pairs below stays in range. The
  // first separator sets the kind the others must match.
  if (text.size() != kLength || (text[2] != ':' && text[2] != '-')) {
    return std::nullopt;
  }
  const auto nibble = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') {
      return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
      return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
      return ch - 'A' + 10;
    }
    return -1;
  };
  std::array<std::uint8_t, kMacSize> mac{};
  for (std::size_t i = 0; i < kMacSize; ++i) {
    const std::size_t at = i * 3;
    if (i > 0 && text[at - 1] != text[2]) {
      return std::nullopt;
    }
    const int high = nibble(text[at]);
    const int low = nibble(text[at + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    // For "B2" this is 11 * 16 + 2 = 178.
    mac[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return mac;
}

}  // namespace kzd

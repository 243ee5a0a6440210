#include "address_text.h"

#include <arpa/inet.h>

#include <cstdio>

namespace kzd {

std::string MacText(std::span<const std::uint8_t, kMacSize> mac) {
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
  const std::string terminated(text);
  in_addr address{};
  if (inet_pton(AF_INET, terminated.c_str(), &address) != 1) {
    return std::nullopt;
  }
  return address.s_addr;
}

}  // namespace kzd

// NetmaskTable: the subnet masks a unit may be given, the contiguous masks of prefix length
// 1 to 31 (host byte order). 0.0.0.0 and 255.255.255.255 are not among them.
//
// The table is parsed from its dotted texts at compile time, so it is complete before any
// code of the program runs, static initialisers included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kzd {

inline constexpr std::size_t kNetmaskCount = 31;

namespace detail {

// The dotted texts in table order: prefix lengths k, 8 + k, 16 + k, 24 + k for k = 1 to 7,
// then the octet-aligned masks.
inline constexpr std::array<std::string_view, kNetmaskCount> kNetmaskTexts = {
    "128.0.0.0", "255.128.0.0", "255.255.128.0", "255.255.255.128",  //
    "192.0.0.0", "255.192.0.0", "255.255.192.0", "255.255.255.192",  //
    "224.0.0.0", "255.224.0.0", "255.255.224.0", "255.255.255.224",  //
    "240.0.0.0", "255.240.0.0", "255.255.240.0", "255.255.255.240",  //
    "248.0.0.0", "255.248.0.0", "255.255.248.0", "255.255.255.248",  //
    "252.0.0.0", "255.252.0.0", "255.255.252.0", "255.255.255.252",  //
    "254.0.0.0", "255.254.0.0", "255.255.254.0", "255.255.255.254",  //
    "255.0.0.0", "255.255.0.0", "255.255.255.0",
};

// Host-order value of a well-formed dotted quad.
constexpr std::uint32_t ParseMaskText(std::string_view text) {
  std::uint32_t value = 0;
  std::uint32_t octet = 0;
  for (const char c : text) {
    if (c == '.') {
      value = (value << 8) | octet;
      octet = 0;
    } else {
      octet = octet * 10 + static_cast<std::uint32_t>(c - '0');
    }
  }
  return (value << 8) | octet;
}

constexpr std::array<std::uint32_t, kNetmaskCount> BuildNetmaskTable() {
  std::array<std::uint32_t, kNetmaskCount> table{};
  for (std::size_t i = 0; i < kNetmaskCount; ++i) {
    table[i] = ParseMaskText(kNetmaskTexts[i]);
  }
  return table;
}

}  // namespace detail

inline constexpr std::array<std::uint32_t, kNetmaskCount> NetmaskTable =
    detail::BuildNetmaskTable();

// True when mask (host order) equals an entry of the table.
constexpr bool IsNetmaskInTable(std::uint32_t maskHostOrder) {
  for (const std::uint32_t entry : NetmaskTable) {
    if (entry == maskHostOrder) {
      return true;
    }
  }
  return false;
}

}  // namespace kzd

// A request datagram as a unit judges it before answering.
//
// Units answer only well-formed requests: lead bytes 4 and 0, and the whole datagram is header,
// N data bytes and a valid checksum, nothing more or less. Everything else (short, cut, padded,
// huge N, bad sum) is dropped without a word, as a unit on a busy segment must.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "unit_state.h"

namespace kzd::sim {

// Kind byte of a refusal; any kind other than 0x41 refuses, this one reads as 'N'.
inline constexpr std::uint8_t kKindRefused = 0x4E;
// Data byte of a refusal that is not a failed self test.
inline constexpr std::uint8_t kRefuseUnsupported = 0x01;  // command or kind the unit lacks
inline constexpr std::uint8_t kRefuseBadValue = 0x02;     // wrong data length or value

struct Request {
  Mac sender{};
  Mac receiver{};
  std::uint8_t kind = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
};

// The request in a datagram, or nothing when the datagram is not a well-formed frame.
std::optional<Request> ParseRequest(std::span<const std::uint8_t> datagram);

}  // namespace kzd::sim

// The fuzzer's bytes read front to back as a stream of choices and datagrams, and the check
// that ends a run when a rule the code must keep was broken.
//
// Every target reads its input the same way, so one seed format serves them all and a crash
// input replays the same path under the regression test as under libFuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kzd::fuzz {

// Item tags of a datagram stream (see FuzzInput::NextItem). Below kTagLongDatagram the tag is
// the datagram's own length.
inline constexpr std::uint8_t kTagLongDatagram = 0xF0;  // two length bytes follow, big-endian
inline constexpr std::uint8_t kTagTimeout = 0xF1;       // nothing arrives within the wait
inline constexpr std::uint8_t kTagSocketError = 0xF2;   // the wait itself fails
inline constexpr std::uint8_t kTagChecksummed = 0xF3;   // length byte, header and data; sum added
inline constexpr std::uint8_t kTagReplyToPc = 0xF4;     // unit, kind, command, N, data; for the PC

// The PC's MAC in every target, and the units that answer it in checksummed replies.
inline constexpr std::uint8_t kPcMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline constexpr std::uint8_t kUnitMacs[4][6] = {{0x00, 0x00, 0x5E, 0x00, 0x53, 0x01},
                                                 {0x00, 0x00, 0x5E, 0x00, 0x53, 0x02},
                                                 {0x00, 0x00, 0x5E, 0x00, 0x53, 0x03},
                                                 {0x00, 0x00, 0x5E, 0x00, 0x53, 0x04}};

struct FuzzItem {
  enum class Kind { kDatagram, kTimeout, kSocketError };
  Kind kind = Kind::kTimeout;
  std::vector<std::uint8_t> bytes;  // the datagram as it arrives, before any receive buffer
};

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const std::uint8_t> data) : data_(data) {}

  bool Empty() const { return at_ >= data_.size(); }
  // The next byte, or 0 once the input is used up.
  std::uint8_t Byte();
  std::uint16_t Word();
  std::uint32_t Long();
  // Up to `count` bytes; fewer when the input ends.
  std::vector<std::uint8_t> Bytes(std::size_t count);
  // The next datagram or receive result. A used-up input yields time-outs.
  FuzzItem NextItem();

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// Appends a datagram to a stream as NextItem reads it back.
void AppendDatagram(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> datagram);

// Ends the run with a message when a rule was broken; libFuzzer keeps the input as a crash.
void Check(bool holds, const char* rule);

}  // namespace kzd::fuzz

/*
 * Turns raw datagram bytes into text and command names back into codes. One table drives both
 * directions: CommandCode searches CommandName's own output, so the two cannot disagree.
 * DescribeFrame checks the header size before reading any field, then bounds the data it prints by
 * what actually arrived.
 */
#include "frame_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "unit_file.h"
#include "wire_format.h"

namespace kzd::sim {

namespace {

// Indexed by command code. Slot 0 is null and must not become a string, so CommandName starts its
// range check at 1.
constexpr std::array<const char*, 14> kCommandNames = {nullptr,
                                                       "CMD_SEARCH",
                                                       "CMD_NAME",
                                                       "CMD_SUBNET_MASK",
                                                       "CMD_IP_ADDRESS",
                                                       "CMD_TEST_EEPROM",
                                                       "CMD_TEST_FLASHROM",
                                                       "CMD_TEST_RM_MODULE",
                                                       "CMD_POWER_SOURCE",
                                                       "CMD_LED_BLINK",
                                                       "CMD_DEVICE_INFO",
                                                       "CMD_REMOTE_BAND",
                                                       "CMD_CUSTOM_CH",
                                                       "CMD_REMOTE_TARGET"};

// Verbose output shows this many data bytes; the rest is summed up by N.
constexpr std::size_t kShownDataBytes = 32;

std::string KindText(std::uint8_t kind) {
  switch (kind) {
    case kKindRead:
      return "read";
    case kKindWrite:
      return "write";
    case kKindAccepted:
      return "accepted";
    default: {
      // The longest result, such as "refused(0xFF)", takes 13 characters plus the terminator.
      char text[16];
      std::snprintf(text, sizeof text, "refused(0x%02X)", kind);
      return text;
    }
  }
}

}  // namespace

std::string CommandName(std::uint8_t command) {
  if (command >= 1 && command < kCommandNames.size()) {
    return kCommandNames[command];
  }
  return "CMD_" + std::to_string(command);
}

// Exact match only: "CMD_1" gives nothing, because code 1 is spelled "CMD_SEARCH".
std::optional<std::uint8_t> CommandCode(const std::string& name) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code <= 0xFF; ++code) {
    if (name == CommandName(static_cast<std::uint8_t>(code))) {
      return static_cast<std::uint8_t>(code);
    }
  }
  return std::nullopt;
}

std::string DescribeFrame(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < kHeaderSize) {
    return std::to_string(datagram.size()) + " bytes, no frame";
  }
  Mac sender{};
  Mac receiver{};
  std::copy_n(datagram.begin() + kOffsetSenderMac, kMacSize, sender.begin());
  std::copy_n(datagram.begin() + kOffsetReceiverMac, kMacSize, receiver.begin());
  // High byte first: 0x01 0x02 gives 258.
  const std::size_t n =
      (static_cast<std::size_t>(datagram[kOffsetLength]) << 8) | datagram[kOffsetLength + 1];
  std::string text = CommandName(datagram[kOffsetCommand]) + " " + KindText(datagram[kOffsetKind]) +
                     " " + MacText(sender) + " -> " + MacText(receiver) + " N=" + std::to_string(n);
  const std::size_t available = datagram.size() - kHeaderSize;
  // N is the sender's claim and may exceed the bytes received, so both limit the loop. With N=40
  // and 20 data bytes present, 20 are shown.
  const std::size_t shown = std::min({n, available, kShownDataBytes});
  if (shown > 0) {
    text += " data";
    for (std::size_t i = 0; i < shown; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02X", datagram[kOffsetData + i]);
      text += byte;
    }
    // Compared with N, so the dots mark a datagram cut short as well as the display limit.
    if (shown < n) {
      text += " ...";
    }
  }
  return text;
}

}  // namespace kzd::sim

/*
 * Checks a raw datagram's size, checksum and lead bytes, and only then copies its fields into a
 * Request that owns its data.
 */
#include "sim_request.h"

#include <algorithm>

namespace kzd::sim {

std::optional<Request> ParseRequest(std::span<const std::uint8_t> datagram) {
  // Must come first: the length field read next lies inside the header.
  if (datagram.size() < kHeaderSize + kChecksumSize) {
    return std::nullopt;
  }
  // The length is sent high byte first: bytes 0x01 0x02 mean 258 data bytes.
  const std::size_t n =
      (static_cast<std::size_t>(datagram[kOffsetLength]) << 8) | datagram[kOffsetLength + 1];
  // The exact size also bounds N: a huge declared length can never match a real datagram.
  if (datagram.size() != kHeaderSize + n + kChecksumSize ||
      !VerifyChecksum(datagram.data(), kHeaderSize + n) || datagram[kOffsetLead] != kLeadByte ||
      datagram[kOffsetSecond] != kSecondByte) {
    return std::nullopt;
  }
  Request request;
  std::copy_n(datagram.begin() + kOffsetSenderMac, kMacSize, request.sender.begin());
  std::copy_n(datagram.begin() + kOffsetReceiverMac, kMacSize, request.receiver.begin());
  request.kind = datagram[kOffsetKind];
  request.command = datagram[kOffsetCommand];
  request.data.assign(datagram.begin() + kOffsetData, datagram.begin() + kOffsetData + n);
  return request;
}

}  // namespace kzd::sim

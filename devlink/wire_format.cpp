/*
 * Builds outgoing frames and checks incoming ones. A frame is a fixed header, the data and a
 * 2-byte checksum, with the length and the checksum stored high byte first. EncodeFrame fills a
 * packet through SetHeader and SetData and then appends the checksum, while JudgeReceivedDatagram
 * finds the checksum through the length field and verifies it. Both directions rest on
 * FrameByteSum, so they must cover the same bytes: header and data, without the checksum itself.
 */
#include "wire_format.h"

#include <algorithm>
#include <cstring>

namespace kzd {

std::uint32_t FrameByteSum(const std::uint8_t* frame, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    sum += frame[i];
  }
  return sum;
}

// Stores 65536 minus the byte sum right behind the summed bytes, so the buffer needs two more
// bytes after length. A sum of 321 gives 65215, stored as FE BF.
void WriteChecksum(std::uint8_t* frame, std::size_t length) {
  const std::uint32_t checksum = 65536u - FrameByteSum(frame, length);
  frame[length] = static_cast<std::uint8_t>((checksum >> 8) & 0xFF);
  frame[length + 1] = static_cast<std::uint8_t>(checksum & 0xFF);
}

bool VerifyChecksum(const std::uint8_t* frame, std::size_t length) {
  const std::uint32_t stored = (static_cast<std::uint32_t>(frame[length]) << 8) | frame[length + 1];
  // Compared without reduction: 65536 - 0 can never equal a 16-bit value.
  return static_cast<std::int64_t>(stored) ==
         65536 - static_cast<std::int64_t>(FrameByteSum(frame, length));
}

void CommPacket::SetHeader(std::span<const std::uint8_t, kMacSize> sender,
                           std::span<const std::uint8_t, kMacSize> receiver, std::uint8_t kind,
                           std::uint8_t command, std::uint16_t dataLength) {
  bytes[kOffsetLead] = kLeadByte;
  bytes[kOffsetSecond] = kSecondByte;
  std::copy(sender.begin(), sender.end(), bytes.begin() + kOffsetSenderMac);
  std::copy(receiver.begin(), receiver.end(), bytes.begin() + kOffsetReceiverMac);
  bytes[kOffsetKind] = kind;
  bytes[kOffsetCommand] = command;
  // High byte first: a length of 300 is written as 01 2C.
  bytes[kOffsetLength] = static_cast<std::uint8_t>(dataLength >> 8);
  bytes[kOffsetLength + 1] = static_cast<std::uint8_t>(dataLength & 0xFF);
}

void CommPacket::SetData(std::span<const std::uint8_t> payload) {
  // Data that is too long is cut so that the header and checksum still fit, and the length field
  // records the cut size, replacing what SetHeader wrote.
  const std::size_t n = std::min(payload.size(), kFrameBufferSize - kHeaderSize - kChecksumSize);
  std::copy_n(payload.begin(), n, bytes.begin() + kOffsetData);
  bytes[kOffsetLength] = static_cast<std::uint8_t>(n >> 8);
  bytes[kOffsetLength + 1] = static_cast<std::uint8_t>(n & 0xFF);
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t, kMacSize> sender,
                                      std::span<const std::uint8_t, kMacSize> receiver,
                                      std::uint8_t kind, std::uint8_t command,
                                      std::span<const std::uint8_t> data) {
  CommPacket packet;
  packet.SetHeader(sender, receiver, kind, command, 0);
  packet.SetData(data);
  // Read only after SetData, because the checksum must follow the data actually stored.
  const std::size_t length = packet.BodyLength();
  WriteChecksum(packet.data(), length);
  return {packet.bytes.begin(), packet.bytes.begin() + static_cast<long>(length + kChecksumSize)};
}

// Returns the received byte count for a valid frame and kResultChecksum for anything else,
// including an impossible length. The caller has to zero receiveBuffer before receiving, and
// target needs room for all received bytes.
int JudgeReceivedDatagram(const std::array<std::uint8_t, kReceiveBufferSize>& receiveBuffer,
                          int received, std::uint8_t* target) {
  if (received < 0) {
    return kResultChecksum;
  }
  // Copied before the checks, so target holds the bytes of a rejected datagram too.
  std::memcpy(target, receiveBuffer.data(),
              std::min(static_cast<std::size_t>(received), kReceiveBufferSize));
  // The frame's own length field decides where the checksum lies, not the received count. With one
  // data byte the body is 18 + 1 = 19 bytes, the checksum sits at offsets 19 and 20, and the whole
  // frame is 21 bytes.
  const std::size_t n = (static_cast<std::size_t>(receiveBuffer[kOffsetLength]) << 8) |
                        receiveBuffer[kOffsetLength + 1];
  const std::size_t length = kHeaderSize + n;
  // The checksum must lie inside what could have been received; bytes that were not received
  // read as zero, so a short datagram fails the check below.
  if (length + kChecksumSize > kReceiveBufferSize) {
    return kResultChecksum;
  }
  if (!VerifyChecksum(receiveBuffer.data(), length)) {
    return kResultChecksum;
  }
  return received;
}

}  // namespace kzd

/*
 * Builds the ICMP echo request of a probe and decides whether received bytes answer it; nothing
 * here touches a socket or keeps state between calls. Raw packets go through RawAnswerSender,
 * which steps over the IPv4 header, and ping socket messages through PingAnswerSender; both give a
 * sender for ResultOfAnswer to turn into in use or free. JudgeEchoError takes queued errors and
 * reaches that result itself. An empty optional means the input settles nothing about this probe.
 */
#include "echo_reply_match.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kzd {

namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::size_t kMinIpHeaderSize = 20;
constexpr std::uint8_t kProtocolIcmp = 1;

std::uint16_t Read16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Keeps the four bytes in wire order, so the value compares directly with the network-order
// EchoProbe::destination. The memcpy also allows an address at an unaligned offset.
std::uint32_t ReadAddress(const std::uint8_t* bytes) {
  std::uint32_t address;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

// Length of a well-formed IPv4 header carrying ICMP at the front of bytes, or 0.
std::size_t IcmpIpHeaderLength(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinIpHeaderSize || (bytes[0] >> 4) != 4 || bytes[9] != kProtocolIcmp) {
    return 0;
  }
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24 with one word
  // of options.
  const std::size_t length = static_cast<std::size_t>(bytes[0] & 0x0F) * 4;
  return length >= kMinIpHeaderSize && length <= bytes.size() ? length : 0;
}

bool IsEchoOf(std::span<const std::uint8_t> icmp, std::uint8_t type, const EchoProbe& probe) {
  return icmp.size() >= kIcmpHeaderSize && icmp[0] == type &&
         Read16(&icmp[4]) == probe.identifier && Read16(&icmp[6]) == probe.sequence;
}

bool JudgesTheAddress(std::uint8_t type) {
  return type == kIcmpUnreachable || type == kIcmpTimeExceeded || type == kIcmpParameterProblem;
}

}  // namespace

std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += Read16(&bytes[i]);
  }
  // An odd last byte is the high half of a word padded with zero: a lone 0x01 adds 0x0100, and the
  // result is 0xFEFF.
  if (bytes.size() % 2 != 0) {
    sum += static_cast<std::uint32_t>(bytes.back()) << 8;
  }
  // Carries collected above bit 15 are added back in: 0x2DDF0 becomes 0xDDF0 + 2 = 0xDDF2, whose
  // complement is 0x220D. A fold can carry again, hence the loop.
  while (sum >> 16) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence) {
  // Made at its full size: growing an 8-byte vector trips GCC 12's -Warray-bounds at -O3.
  std::vector<std::uint8_t> request(kIcmpHeaderSize + kEchoData.size());
  request[0] = kIcmpEchoRequest;
  request[4] = static_cast<std::uint8_t>(identifier >> 8);
  request[5] = static_cast<std::uint8_t>(identifier);
  request[6] = static_cast<std::uint8_t>(sequence >> 8);
  request[7] = static_cast<std::uint8_t>(sequence);
  std::copy(kEchoData.begin(), kEchoData.end(), request.begin() + kIcmpHeaderSize);
  // Bytes 2 and 3 must still be zero here, as the vector left them; the sum over the finished
  // message then comes to 0.
  const std::uint16_t checksum = InternetChecksum(request);
  request[2] = static_cast<std::uint8_t>(checksum >> 8);
  request[3] = static_cast<std::uint8_t>(checksum);
  return request;
}

std::optional<std::uint32_t> RawAnswerSender(std::span<const std::uint8_t> packet,
                                             const EchoProbe& probe) {
  const std::size_t headerLength = IcmpIpHeaderLength(packet);
  if (headerLength == 0) {
    return std::nullopt;
  }
  const std::uint32_t sender = ReadAddress(&packet[12]);
  const auto icmp = packet.subspan(headerLength);
  if (IsEchoOf(icmp, kIcmpEchoReply, probe)) {
    return sender;
  }
  if (icmp.size() < kIcmpHeaderSize || !JudgesTheAddress(icmp[0])) {
    return std::nullopt;
  }
  // The error quotes the failed datagram: its IPv4 header and at least 8 bytes of its ICMP.
  const auto quoted = icmp.subspan(kIcmpHeaderSize);
  const std::size_t quotedHeaderLength = IcmpIpHeaderLength(quoted);
  // A non-zero header length guarantees at least 20 quoted bytes, so the destination at offset 16
  // can be read. The quote holds what was sent, so its type must be a request, not a reply.
  if (quotedHeaderLength == 0 || ReadAddress(&quoted[16]) != probe.destination ||
      !IsEchoOf(quoted.subspan(quotedHeaderLength), kIcmpEchoRequest, probe)) {
    return std::nullopt;
  }
  return sender;
}

std::optional<std::uint32_t> PingAnswerSender(std::span<const std::uint8_t> message,
                                              std::uint32_t sender, const EchoProbe& probe) {
  if (message.size() < kIcmpHeaderSize || message[0] != kIcmpEchoReply ||
      Read16(&message[6]) != probe.sequence) {
    return std::nullopt;
  }
  return sender;
}

std::optional<int> JudgeEchoError(const EchoError& error, const EchoProbe& probe) {
  const bool aboutThisEcho =
      error.originalDestination == probe.destination && error.quoted.size() >= kIcmpHeaderSize &&
      error.quoted[0] == kIcmpEchoRequest && Read16(&error.quoted[6]) == probe.sequence;
  if (!aboutThisEcho) {
    return std::nullopt;
  }
  // Tested after the match above, so a local failure of an earlier echo does not settle this one.
  if (!error.fromIcmp) {
    return kProbeInUse;
  }
  if (!JudgesTheAddress(error.type)) {
    return std::nullopt;
  }
  return ResultOfAnswer(error.offender, probe.destination);
}

int ResultOfAnswer(std::uint32_t sender, std::uint32_t probed) {
  return sender == probed ? kProbeInUse : kProbeFree;
}

int ResultOfSocketError(int error) {
  return error == ENETUNREACH || error == EHOSTUNREACH ? kProbeFree : kProbeInUse;
}

}  // namespace kzd

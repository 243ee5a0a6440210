// The pure rules of the address probe: the echo request it sends, which received ICMP
// messages answer it, and what an answer or a failure means for the address.
//
// Results: 0 the address is in use (or the answer cannot be judged), 1 it is free, -1 the
// probe cannot be made. A first answer from the probed address itself means in use; an answer
// from any other address (a router, or this PC, reporting the host unreachable) means free.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kzd {

inline constexpr int kProbeInUse = 0;
inline constexpr int kProbeFree = 1;
inline constexpr int kProbeImpossible = -1;
inline constexpr int kProbeWaitMs = 1000;
// The request data: the text and its terminating NUL.
inline constexpr std::string_view kEchoData{"Data Buffer", 12};

inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpUnreachable = 3;
inline constexpr std::uint8_t kIcmpSourceQuench = 4;
inline constexpr std::uint8_t kIcmpRedirect = 5;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmpTimeExceeded = 11;
inline constexpr std::uint8_t kIcmpParameterProblem = 12;

// One echo in flight. Addresses in network order.
struct EchoProbe {
  std::uint32_t destination = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

// An entry of a ping socket's error queue.
struct EchoError {
  bool fromIcmp = false;  // an ICMP message, not a local failure
  std::uint8_t type = 0;
  std::uint32_t offender = 0;             // who sent the ICMP message
  std::uint32_t originalDestination = 0;  // where the failed datagram was going
  std::span<const std::uint8_t> quoted;   // the ICMP header of the failed datagram
};

// The Internet checksum (ones' complement of the ones' complement sum).
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);

// ICMP echo request: header with checksum, then kEchoData.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence);

// A raw socket sees every ICMP packet, IPv4 header first. The sender of the packet when it
// answers the probe: an echo reply with its identifier and sequence, or an unreachable, time
// exceeded or parameter problem message quoting the probe's own echo to its destination.
// Redirects, source quenches, requests and anything quoting another datagram are not answers.
std::optional<std::uint32_t> RawAnswerSender(std::span<const std::uint8_t> packet,
                                             const EchoProbe& probe);

// A ping socket receives its own replies without IPv4 header (the kernel has matched the
// identifier already): the sender when the message is the echo reply of this sequence.
std::optional<std::uint32_t> PingAnswerSender(std::span<const std::uint8_t> message,
                                              std::uint32_t sender, const EchoProbe& probe);

// The result an error-queue entry settles, or nothing when it is not about this probe or does
// not judge the address (redirects, source quenches). Local failures cannot be judged: 0.
std::optional<int> JudgeEchoError(const EchoError& error, const EchoProbe& probe);

int ResultOfAnswer(std::uint32_t sender, std::uint32_t probed);

// Sending (or a pending socket error) failed with this errno: no route and unreachable host
// mean free, anything else cannot be judged.
int ResultOfSocketError(int error);

}  // namespace kzd

/*
 * Checks the probe rules on packets built in memory, so no network or privileges are needed. Small
 * helpers assemble IPv4 headers, ICMP messages and errors that quote a request, and the tests feed
 * these to the matching functions along with one shared probe. The larger tests are tables whose
 * rows mostly change one property of a matching input, so a failing title points at the rule that
 * broke. The byte builder under test also makes the helpers' messages, which is why its layout is
 * checked on its own against literal bytes.
 */
#include "echo_reply_match.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kzd {
namespace {

// inet_addr returns network order, the order EchoProbe and the packet readers use, so these values
// can be copied into headers unchanged.
const std::uint32_t kProbed = inet_addr("10.0.0.9");
const std::uint32_t kRouter = inet_addr("10.0.0.1");
// The two bytes of each number differ, so reading or writing them in swapped order would fail the
// tests.
const EchoProbe kProbe{kProbed, 0x1234, 0x0042};

using Bytes = std::vector<std::uint8_t>;

// IPv4 header carrying ICMP, optionally with headerWords > 5 (options).
Bytes IpHeader(std::uint32_t source, std::uint32_t destination, int headerWords = 5) {
  // Total length and header checksum stay zero because the matcher does not read them; it looks at
  // the version, header length, protocol and addresses.
  Bytes header(static_cast<std::size_t>(headerWords) * 4, 0);
  // Version 4 goes in the high half and the word count in the low half: 5 gives 0x45, 6 gives
  // 0x46. The count has to stay within 5 to 15 for the header to be well formed.
  header[0] = static_cast<std::uint8_t>(0x40 | headerWords);
  header[8] = 64;
  header[9] = 1;
  std::memcpy(&header[12], &source, 4);
  std::memcpy(&header[16], &destination, 4);
  return header;
}

// Overwriting the type leaves the checksum of the original request in place. That does not affect
// the results, since the matching functions do not verify checksums.
Bytes Icmp(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence) {
  Bytes message = BuildEchoRequest(identifier, sequence);
  message[0] = type;
  return message;
}

Bytes Join(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// An ICMP error from `from` quoting an echo request to `quotedDestination`.
Bytes ErrorQuoting(std::uint8_t type, std::uint32_t from, std::uint32_t quotedDestination,
                   std::uint16_t identifier, std::uint16_t sequence) {
  // The quote is complete: a 20-byte IPv4 header and the whole 20-byte request, more than the 8
  // ICMP bytes the matcher needs.
  const Bytes quoted = Join(IpHeader(inet_addr("10.0.0.2"), quotedDestination),
                            Icmp(kIcmpEchoRequest, identifier, sequence));
  // The outer header names the reporter, the quoted one the failed datagram's destination. The
  // eight bytes between them are the error's own ICMP header, with code 1, which the matcher
  // ignores. The packet comes to 20 + 8 + 20 + 20 = 68 bytes.
  return Join(IpHeader(from, inet_addr("10.0.0.2")),
              Join(Bytes{type, 1, 0, 0, 0, 0, 0, 0}, quoted));
}

TEST(EchoReplyMatchTest, RequestCarriesTheDataTextAndAValidChecksum) {
  const Bytes request = BuildEchoRequest(0x1234, 0x0042);
  // 8 header bytes and 12 data bytes. An ASSERT, because the checks below index into the vector
  // and would run past a shorter one.
  ASSERT_EQ(request.size(), 20u);
  EXPECT_EQ(request[0], kIcmpEchoRequest);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ((Bytes{request.begin() + 4, request.begin() + 8}), (Bytes{0x12, 0x34, 0x00, 0x42}));
  // The explicit length 12 keeps the terminating NUL in the expected string; without it the
  // literal would end after 11 characters.
  EXPECT_EQ(std::string(request.begin() + 8, request.end()), std::string("Data Buffer\0", 12));
  // With the checksum field filled in, the words add up to 0xFFFF, whose complement is 0.
  EXPECT_EQ(InternetChecksum(request), 0);
  // RFC 1071's worked example, with an odd trailing byte added.
  EXPECT_EQ(InternetChecksum(Bytes{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}), 0x220D);
  EXPECT_EQ(InternetChecksum(Bytes{0x01}), 0xFEFF);
}

TEST(EchoReplyMatchTest, RawPacketsAnswerOnlyTheirOwnEcho) {
  struct Case {
    const char* title;
    Bytes packet;
    std::optional<std::uint32_t> sender;
  };
  // Matches kProbe in identifier and sequence, so the rows using it differ only in their IPv4
  // header.
  const Bytes reply = Icmp(kIcmpEchoReply, 0x1234, 0x0042);
  Bytes truncatedQuote = ErrorQuoting(kIcmpUnreachable, kRouter, kProbed, 0x1234, 0x0042);
  // Cuts the 68 bytes to 52, which leaves the quoted IPv4 header whole but only 4 bytes of the
  // quoted ICMP. The refusal therefore comes from the size check in IsEchoOf, before the
  // identifier and sequence are read.
  truncatedQuote.resize(truncatedQuote.size() - 16);
  // A reply from another address still counts as an answer here; what it means is left to
  // ResultOfAnswer. The destination 1 in the reply headers is a filler, as the outer destination
  // is not examined.
  const Case cases[] = {
      {.title = "echo reply from the probed address",
       .packet = Join(IpHeader(kProbed, 1), reply),
       .sender = kProbed},
      {.title = "echo reply from elsewhere",
       .packet = Join(IpHeader(kRouter, 1), reply),
       .sender = kRouter},
      {.title = "header with options",
       .packet = Join(IpHeader(kProbed, 1, 6), reply),
       .sender = kProbed},
      {.title = "other sequence",
       .packet = Join(IpHeader(kProbed, 1), Icmp(kIcmpEchoReply, 0x1234, 0x0041)),
       .sender = std::nullopt},
      {.title = "other identifier",
       .packet = Join(IpHeader(kProbed, 1), Icmp(kIcmpEchoReply, 0x1235, 0x0042)),
       .sender = std::nullopt},
      {.title = "own request looped back",
       .packet = Join(IpHeader(kProbed, kProbed), Icmp(kIcmpEchoRequest, 0x1234, 0x0042)),
       .sender = std::nullopt},
      {.title = "unreachable about the probe",
       .packet = ErrorQuoting(kIcmpUnreachable, kRouter, kProbed, 0x1234, 0x0042),
       .sender = kRouter},
      {.title = "time exceeded about the probe",
       .packet = ErrorQuoting(kIcmpTimeExceeded, kRouter, kProbed, 0x1234, 0x0042),
       .sender = kRouter},
      {.title = "parameter problem about the probe",
       .packet = ErrorQuoting(kIcmpParameterProblem, kRouter, kProbed, 0x1234, 0x0042),
       .sender = kRouter},
      {.title = "redirect about the probe",
       .packet = ErrorQuoting(kIcmpRedirect, kRouter, kProbed, 0x1234, 0x0042),
       .sender = std::nullopt},
      {.title = "unreachable about another destination",
       .packet = ErrorQuoting(kIcmpUnreachable, kRouter, inet_addr("10.0.0.8"), 0x1234, 0x0042),
       .sender = std::nullopt},
      {.title = "stale unreachable about an earlier sequence",
       .packet = ErrorQuoting(kIcmpUnreachable, kRouter, kProbed, 0x1234, 0x0041),
       .sender = std::nullopt},
      {.title = "unreachable with its quote cut short",
       .packet = truncatedQuote,
       .sender = std::nullopt},
      {.title = "IPv4 header only", .packet = IpHeader(kProbed, 1), .sender = std::nullopt},
      {.title = "not ICMP",
       .packet = Join(
           [] {
             auto h = IpHeader(kProbed, 1);
             // Any protocol other than 1 makes the header length come out as 0; 17 is UDP. The
             // payload is still a matching reply, so only this byte can cause the refusal.
             h[9] = 17;
             return h;
           }(),
           reply),
       .sender = std::nullopt},
      {.title = "header length beyond the packet",
       .packet = Join(
           [] {
             auto h = IpHeader(kProbed, 1);
             // Claims 15 * 4 = 60 header bytes in a packet of 40. Without the bound in
             // IcmpIpHeaderLength, subspan would start past the end.
             h[0] = 0x4F;
             return h;
           }(),
           reply),
       .sender = std::nullopt},
      {.title = "empty", .packet = Bytes{}, .sender = std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawAnswerSender(c.packet, kProbe), c.sender) << c.title;
  }
}

TEST(EchoReplyMatchTest, PingSocketRepliesMatchBySequence) {
  // The kernel puts the socket's own identifier in; only type and sequence are left to check.
  EXPECT_EQ(PingAnswerSender(Icmp(kIcmpEchoReply, 0x9999, 0x0042), kProbed, kProbe), kProbed);
  EXPECT_EQ(PingAnswerSender(Icmp(kIcmpEchoReply, 0x1234, 0x0043), kProbed, kProbe), std::nullopt);
  // On loopback a socket may see requests too, so a matching sequence alone must not count as a
  // reply.
  EXPECT_EQ(PingAnswerSender(Icmp(kIcmpEchoRequest, 0x1234, 0x0042), kProbed, kProbe),
            std::nullopt);
  // Type 0 is a valid echo reply, but four bytes end before the sequence at offset 6, so the
  // length check has to come first.
  EXPECT_EQ(PingAnswerSender(Bytes{0, 0, 0, 0}, kProbed, kProbe), std::nullopt);
}

TEST(EchoReplyMatchTest, QueuedErrorsSettleOnlyTheirOwnProbe) {
  // Identifier 0x7777 differs from the probe's 0x1234, yet the rows using it still match:
  // JudgeEchoError compares the destination and sequence, not the identifier. Both vectors must
  // outlive the table, because EchoError::quoted only points into them.
  const Bytes ours = BuildEchoRequest(0x7777, 0x0042);
  const Bytes earlier = BuildEchoRequest(0x7777, 0x0041);
  struct Case {
    const char* title;
    EchoError error;
    std::optional<int> result;
  };
  // Three rows differ only in the offender: the router and this PC give free, the probed host
  // gives in use. The rows after them vary the type, destination or quote, where an empty optional
  // means the probe goes on unsettled.
  const Case cases[] = {
      {.title = "router reports unreachable",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = kProbeFree},
      {.title = "this PC reports unreachable",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = inet_addr("10.0.0.2"),
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = kProbeFree},
      {.title = "the probed host itself refuses",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = kProbed,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = kProbeInUse},
      {.title = "time exceeded",
       .error = {.fromIcmp = true,
                 .type = kIcmpTimeExceeded,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = kProbeFree},
      {.title = "redirect",
       .error = {.fromIcmp = true,
                 .type = kIcmpRedirect,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = std::nullopt},
      {.title = "source quench",
       .error = {.fromIcmp = true,
                 .type = kIcmpSourceQuench,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = std::nullopt},
      {.title = "about another destination",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = kRouter,
                 .originalDestination = inet_addr("10.0.0.8"),
                 .quoted = ours},
       .result = std::nullopt},
      {.title = "about an earlier echo",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = earlier},
       .result = std::nullopt},
      {.title = "without the quoted header",
       .error = {.fromIcmp = true,
                 .type = kIcmpUnreachable,
                 .offender = kRouter,
                 .originalDestination = kProbed,
                 .quoted = {}},
       .result = std::nullopt},
      {.title = "local failure",
       .error = {.fromIcmp = false,
                 .type = 0,
                 .offender = 0,
                 .originalDestination = kProbed,
                 .quoted = ours},
       .result = kProbeInUse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeEchoError(c.error, kProbe), c.result) << c.title;
  }
}

// An errno gives free only for the two unreachable cases; all others fall back to in use, so an
// unclear failure never offers an address as free.
TEST(EchoReplyMatchTest, SocketErrorsMeanFreeOnlyWhenNothingCanBeReached) {
  EXPECT_EQ(ResultOfSocketError(ENETUNREACH), kProbeFree);
  EXPECT_EQ(ResultOfSocketError(EHOSTUNREACH), kProbeFree);
  EXPECT_EQ(ResultOfSocketError(EACCES), kProbeInUse);  // a broadcast address
  EXPECT_EQ(ResultOfSocketError(ENOBUFS), kProbeInUse);
  EXPECT_EQ(ResultOfAnswer(kProbed, kProbed), kProbeInUse);
  EXPECT_EQ(ResultOfAnswer(kRouter, kProbed), kProbeFree);
}

}  // namespace
}  // namespace kzd

/*
 * Pins down how frames are encoded, summed and judged, using fixed bytes and deliberately damaged
 * copies. EncodeFrame builds a valid frame, a case may then spoil it, and VerifyChecksum or
 * JudgeReceivedDatagram has to accept or refuse the result. Judge lays each datagram into a
 * zero-filled buffer, cut where a real receive would cut it, so the table cases meet the
 * precondition of JudgeReceivedDatagram.
 */
#include "wire_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace kzd {
namespace {

const std::array<std::uint8_t, kMacSize> kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// Bytes behind the datagram stay zero, which JudgeReceivedDatagram requires; a longer datagram
// loses its tail, so a frame of 257 bytes arrives as 256.
std::array<std::uint8_t, kReceiveBufferSize> ReceiveBufferOf(const std::vector<std::uint8_t>& d) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  std::copy_n(d.begin(), std::min(d.size(), buffer.size()), buffer.begin());
  return buffer;
}

int Judge(const std::vector<std::uint8_t>& datagram) {
  std::array<std::uint8_t, kFrameBufferSize> target{};
  const int count = static_cast<int>(std::min(datagram.size(), kReceiveBufferSize));
  return JudgeReceivedDatagram(ReceiveBufferOf(datagram), count, target.data());
}

TEST(WireFormat, SearchRequestMatchesTheDocumentedBytes) {
  const std::uint8_t data[] = {kRequestFiller};
  const auto frame = EncodeFrame(kPc, kEveryUnitMac, kKindRead, kCommandSearch, data);
  const std::vector<std::uint8_t> expected = {0x04, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44,
                                              0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0x00, 0x01, 0x00, 0x01, 0xFF, 0xF8, 0x00};
  EXPECT_EQ(frame, expected);
  // The bytes add up as 4 + 257 (the PC's MAC) + 1530 (six times 0xFF) + 1 (command) + 1 (length)
  // + 255 (data) = 2048, and 65536 - 2048 = 63488 is the 0xF800 that ends the expected frame.
  EXPECT_EQ(FrameByteSum(frame.data(), 19), 2048u);
  EXPECT_TRUE(VerifyChecksum(frame.data(), 19));
}

TEST(WireFormat, ChecksumOfAZeroSumFrameNeverVerifies) {
  std::array<std::uint8_t, 20> zeros{};
  EXPECT_FALSE(VerifyChecksum(zeros.data(), 18));
  // 65536 stored in 16 bits would read 0: still refused because nothing is reduced.
  WriteChecksum(zeros.data(), 18);
  EXPECT_FALSE(VerifyChecksum(zeros.data(), 18));
}

TEST(WireFormat, ChecksumCountsEveryByteForOddAndEvenLengths) {
  // The header has 18 bytes, so an odd n also makes the number of summed bytes odd.
  for (std::size_t n : {1u, 2u, 3u, 16u, 235u}) {
    std::vector<std::uint8_t> data(n);
    for (std::size_t i = 0; i < n; ++i)
      data[i] = static_cast<std::uint8_t>(0xA0 + i);
    auto frame = EncodeFrame(kPc, kPc, kKindAccepted, kCommandName, data);
    ASSERT_EQ(frame.size(), kHeaderSize + n + kChecksumSize);
    EXPECT_TRUE(VerifyChecksum(frame.data(), kHeaderSize + n)) << n;
    // Flipping the lowest bit moves the sum by exactly one, and the last data byte is the one a
    // sum that stops short would miss.
    frame[kHeaderSize + n - 1] ^= 0x01;
    EXPECT_FALSE(VerifyChecksum(frame.data(), kHeaderSize + n)) << n;
  }
}

struct DatagramCase {
  const char* what;
  int expected;  // 0 means "the datagram's own size"
  std::vector<std::uint8_t> (*make)();
};

// 21 bytes, of which the first 19 sum to 841, so the checksum is 65536 - 841 = 64695 = 0xFCB7. The
// truncated case needs that last byte to differ from 0, because the zero-filled buffer supplies a
// 0 in its place.
std::vector<std::uint8_t> GoodReply() {
  const std::uint8_t ok[] = {kReplyOk};
  return EncodeFrame(kPc, kPc, kKindAccepted, kCommandName, ok);
}

const DatagramCase kDatagramCases[] = {
    {.what = "well-formed reply", .expected = 0, .make = [] { return GoodReply(); }},
    {.what = "checksum one off",
     .expected = kResultChecksum,
     .make =
         [] {
           auto d = GoodReply();
           d.back() = static_cast<std::uint8_t>(d.back() + 1);
           return d;
         }},
    {.what = "bytes after the checksum",
     .expected = 0,
     .make =
         [] {
           auto d = GoodReply();
           // Only the two bytes at 18 + N are compared, so the four extra ones do no harm; the
           // result is still the received count, 25, and not the frame's 21.
           d.insert(d.end(), {0xDE, 0xAD, 0xBE, 0xEF});
           return d;
         }},
    {.what = "ends before its checksum",
     .expected = kResultChecksum,
     .make =
         [] {
           auto d = GoodReply();
           d.resize(d.size() - 1);
           return d;
         }},
    {.what = "empty datagram",
     .expected = kResultChecksum,
     .make = [] { return std::vector<std::uint8_t>{}; }},
    {.what = "largest N that fits the buffer",
     .expected = 0,
     .make =
         [] {
           // 256 - 18 - 2 = 236 data bytes put the checksum at offsets 254 and 255, the last two
           // of the buffer.
           std::vector<std::uint8_t> data(kReceiveBufferSize - kHeaderSize - kChecksumSize, 0x5A);
           return EncodeFrame(kPc, kPc, kKindAccepted, kCommandDeviceInfo, data);
         }},
    {.what = "N puts the checksum past the buffer",
     .expected = kResultChecksum,
     .make =
         [] {
           // One data byte more moves the checksum to offsets 255 and 256, and the second of them
           // is outside the buffer.
           std::vector<std::uint8_t> data(kReceiveBufferSize - kHeaderSize - kChecksumSize + 1,
                                          0x5A);
           return EncodeFrame(kPc, kPc, kKindAccepted, kCommandDeviceInfo, data);
         }},
    {.what = "N of 65535",
     .expected = kResultChecksum,
     .make =
         [] {
           auto d = GoodReply();
           // The checksum would lie at 18 + 65535 = 65553, so N has to be checked before it serves
           // as an offset.
           d[kOffsetLength] = 0xFF;
           d[kOffsetLength + 1] = 0xFF;
           return d;
         }},
};

TEST(WireFormat, JudgesReceivedDatagrams) {
  for (const DatagramCase& c : kDatagramCases) {
    const auto datagram = c.make();
    const int expected = c.expected != 0
                             ? c.expected
                             : static_cast<int>(std::min(datagram.size(), kReceiveBufferSize));
    EXPECT_EQ(Judge(datagram), expected) << c.what;
  }
}

TEST(WireFormat, FailedReceiveIsAChecksumFailureAndCopiesNothing) {
  std::array<std::uint8_t, kFrameBufferSize> target{};
  // Two different markers make a copy visible: 0x12 in the target would mean the buffer was copied
  // in spite of the failed receive.
  target[0] = 0x77;
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  buffer[0] = 0x12;
  EXPECT_EQ(JudgeReceivedDatagram(buffer, -1, target.data()), kResultChecksum);
  EXPECT_EQ(target[0], 0x77);
}

TEST(WireFormat, PacketAccessorsReadTheHeader) {
  const std::uint8_t data[] = {1, 2, 3};
  const auto frame = EncodeFrame(kPc, kEveryUnitMac, kKindWrite, kCommandRemoteTarget, data);
  CommPacket packet;
  std::copy(frame.begin(), frame.end(), packet.bytes.begin());
  EXPECT_EQ(packet.Kind(), kKindWrite);
  EXPECT_EQ(packet.Command(), kCommandRemoteTarget);
  EXPECT_EQ(packet.DataLength(), 3);
  EXPECT_EQ(packet.BodyLength(), 21u);
  EXPECT_TRUE(std::equal(kPc.begin(), kPc.end(), packet.SenderMac().begin()));
  EXPECT_TRUE(std::equal(kEveryUnitMac.begin(), kEveryUnitMac.end(), packet.ReceiverMac().begin()));
  EXPECT_EQ(packet.Data()[2], 3);
}

}  // namespace
}  // namespace kzd

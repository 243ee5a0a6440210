// The one statement of the KZD-01 frame layout and its constants.
//
// Every request and reply is one CommPacket: an 18-byte header, N data bytes and a 16-bit
// big-endian checksum. The tool, the unit simulator and the tests all build and read frames
// through this header, so the layout is written down exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kzd {

// Byte offsets inside a frame.
inline constexpr std::size_t kOffsetLead = 0;
inline constexpr std::size_t kOffsetSecond = 1;
inline constexpr std::size_t kOffsetSenderMac = 2;
inline constexpr std::size_t kOffsetReceiverMac = 8;
inline constexpr std::size_t kOffsetKind = 14;
inline constexpr std::size_t kOffsetCommand = 15;
inline constexpr std::size_t kOffsetLength = 16;
inline constexpr std::size_t kOffsetData = 18;

inline constexpr std::size_t kHeaderSize = 18;
inline constexpr std::size_t kChecksumSize = 2;
inline constexpr std::size_t kMacSize = 6;
inline constexpr std::size_t kNameSize = 16;
inline constexpr std::size_t kVersionSize = 4;

// A request or reply frame: header, room for 256 data bytes, checksum.
inline constexpr std::size_t kFrameBufferSize = 276;
// Every datagram is first read into a buffer of this size; longer datagrams are cut.
inline constexpr std::size_t kReceiveBufferSize = 256;
// The byte count handed to sendto is 8 bits wide: header plus data must not exceed this.
inline constexpr std::size_t kMaxRequestBody = 253;

// Header values.
inline constexpr std::uint8_t kLeadByte = 4;
inline constexpr std::uint8_t kSecondByte = 0;
inline constexpr std::uint8_t kKindRead = 0;
inline constexpr std::uint8_t kKindWrite = 1;
inline constexpr std::uint8_t kKindAccepted = 0x41;   // 'A'; any other kind in a reply is a refusal
inline constexpr std::uint8_t kRequestFiller = 0xFF;  // data of requests that carry no value
inline constexpr std::uint8_t kReplyOk = 0xFF;        // data byte of a write acknowledgement

inline constexpr std::array<std::uint8_t, kMacSize> kEveryUnitMac = {0xFF, 0xFF, 0xFF,
                                                                     0xFF, 0xFF, 0xFF};

// Command codes.
enum Command : std::uint8_t {
  kCommandSearch = 1,
  kCommandName = 2,
  kCommandSubnetMask = 3,
  kCommandIpAddress = 4,
  kCommandEepromTest = 5,
  kCommandFlashRomTest = 6,
  kCommandRmModuleTest = 7,
  kCommandPowerSource = 8,
  kCommandLedBlink = 9,
  kCommandDeviceInfo = 10,
  kCommandRemoteBand = 11,
  kCommandCustomCh = 12,
  kCommandRemoteTarget = 13,
};

// Reply data lengths the readers expect.
inline constexpr std::size_t kSearchReplyLength = 24;  // name 16, address 4, mask 4
inline constexpr std::size_t kDeviceInfoLength = 32;
inline constexpr std::size_t kRemoteTargetLength = 8;

// Offsets inside kCommandDeviceInfo reply data.
inline constexpr std::size_t kInfoBandCode = 0;
inline constexpr std::size_t kInfoRemoteCh = 1;
inline constexpr std::size_t kInfoVersion = 2;
inline constexpr std::size_t kInfoCustomCh = 6;
inline constexpr std::size_t kInfoLocation = 7;
inline constexpr std::size_t kInfoTargetTx = 8;

// Power source values of kCommandPowerSource replies.
inline constexpr std::uint8_t kPowerSourceAc = 1;
inline constexpr std::uint8_t kPowerSourcePoe = 2;

// UDP ports: units listen on 51311, the PC on 51310. Kept as text because the endpoint
// parses them when it is constructed.
inline constexpr const char* kUnitPortText = "51311";
inline constexpr const char* kPcPortText = "51310";
inline constexpr std::uint16_t kUnitPort = 51311;
inline constexpr std::uint16_t kPcPort = 51310;
inline constexpr const char* kEveryUnitAddressText = "255.255.255.255";

// Reply waits in microseconds.
inline constexpr long kReplyWaitUs = 500000;
inline constexpr long kPollWaitUs = 0;
// The drain before each send polls with this time limit.
inline constexpr long kDrainWaitUs = 1;
// A reply wait skips at most this many unrelated frames; the next one ends it.
inline constexpr int kMaxSkippedFrames = 3;

// Results of a reply wait (> 0 is the byte count of an accepted frame).
inline constexpr int kResultSocketError = -1;
inline constexpr int kResultTimeout = -2;
inline constexpr int kResultChecksum = -3;
inline constexpr int kResultRefused = -4;
inline constexpr int kResultWrongCommand = -5;
inline constexpr int kResultNotForThisPc = -6;
inline constexpr int kResultWrongLength = -7;
inline constexpr int kResultWrongData = -8;
// A reply wait was asked for while another one was pending; nothing was awaited.
inline constexpr int kResultBusy = -9;

// Sum of the bytes [0, length) taken as unsigned values, never reduced.
std::uint32_t FrameByteSum(const std::uint8_t* frame, std::size_t length);

// Writes the checksum of bytes [0, length) at offsets length and length + 1.
void WriteChecksum(std::uint8_t* frame, std::size_t length);

// True when bytes length and length + 1 hold, big-endian, exactly 65536 minus the sum of bytes
// [0, length). No reduction: a frame whose bytes sum to 0 never passes.
bool VerifyChecksum(const std::uint8_t* frame, std::size_t length);

// A frame buffer with named access to the header fields. Used for the link's request and reply
// and by the simulator for its own frames.
struct CommPacket {
  std::array<std::uint8_t, kFrameBufferSize> bytes{};

  void Clear() { bytes.fill(0); }
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }

  std::uint8_t Kind() const { return bytes[kOffsetKind]; }
  std::uint8_t Command() const { return bytes[kOffsetCommand]; }
  std::uint16_t DataLength() const {
    return static_cast<std::uint16_t>((bytes[kOffsetLength] << 8) | bytes[kOffsetLength + 1]);
  }
  std::span<const std::uint8_t, kMacSize> SenderMac() const {
    return std::span<const std::uint8_t, kMacSize>(bytes.data() + kOffsetSenderMac, kMacSize);
  }
  std::span<const std::uint8_t, kMacSize> ReceiverMac() const {
    return std::span<const std::uint8_t, kMacSize>(bytes.data() + kOffsetReceiverMac, kMacSize);
  }
  const std::uint8_t* Data() const { return bytes.data() + kOffsetData; }

  // Fills the header: lead byte, second byte, both MACs, kind, command and data length.
  void SetHeader(std::span<const std::uint8_t, kMacSize> sender,
                 std::span<const std::uint8_t, kMacSize> receiver, std::uint8_t kind,
                 std::uint8_t command, std::uint16_t dataLength);
  // Copies data behind the header and sets the data length to its size.
  void SetData(std::span<const std::uint8_t> payload);
  // Header plus data: the L of SendFrame and VerifyChecksum.
  std::size_t BodyLength() const { return kHeaderSize + DataLength(); }
};

// A complete frame with checksum, as it travels: header, data, two checksum bytes.
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t, kMacSize> sender,
                                      std::span<const std::uint8_t, kMacSize> receiver,
                                      std::uint8_t kind, std::uint8_t command,
                                      std::span<const std::uint8_t> data);

// Judges a datagram read into a zero-filled receive buffer of kReceiveBufferSize bytes:
// copies the received bytes to target (kFrameBufferSize bytes) when received >= 0, then
// verifies the checksum at 18 + N. Returns the received count, or kResultChecksum for a failed
// receive, a wrong checksum, or a declared N whose checksum would lie beyond the receive buffer.
int JudgeReceivedDatagram(const std::array<std::uint8_t, kReceiveBufferSize>& receiveBuffer,
                          int received, std::uint8_t* target);

}  // namespace kzd

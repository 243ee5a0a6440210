// The frame endpoint that CKZDComm talks through.
//
// CUDPSocket is the real one; tests hand CKZDComm a scripted endpoint that queues datagrams
// and records sends and wait times, so the reply rules can be driven step by step.
#pragma once

#include <cstdint>

namespace kzd {

// Modes of SetDestination.
inline constexpr int kDestinationOneUnit = 0;
inline constexpr int kDestinationEveryUnit = 2;

class CFrameEndpoint {
 public:
  virtual ~CFrameEndpoint() = default;

  // Drains stale input, writes the checksum behind the first `length` bytes of `frame` and
  // sends length + 2 bytes to the current destination. Returns the byte count sent or -1.
  virtual int SendFrame(std::uint8_t* frame, std::uint8_t length) = 0;
  // Waits at most waitUs for one datagram and judges it (JudgeReceivedDatagram). Returns the
  // received count, -1 when waiting failed, -2 on time-out, -3 for a bad frame.
  virtual int ReceiveFrame(std::uint8_t* target, long waitUs) = 0;
  // Discards every datagram already waiting.
  virtual void FlushInput() = 0;
  // Mode 2: 255.255.255.255 on the unit port with broadcast on; mode 0: the given address
  // (network order) on the unit port; other modes change nothing. Always true.
  virtual bool SetDestination(int mode, std::uint32_t addressNetOrder) = 0;
};

}  // namespace kzd

// The frame endpoint that UnitLink talks through.
//
// UdpSocket is the real one; tests hand UnitLink a scripted endpoint that queues datagrams
// and records sends and wait times, so the reply rules can be driven step by step.
#pragma once

#include <cstdint>

namespace kzd {

// Modes of SetDestination.
inline constexpr int kDestinationOneUnit = 0;
inline constexpr int kDestinationEveryUnit = 2;

class FrameEndpoint {
 public:
  virtual ~FrameEndpoint() = default;

  // Drains stale input, writes the checksum behind the first `length` bytes of `frame` and
  // sends length + 2 bytes to the current destination. Returns the byte count sent or -1.
  virtual int SendFrame(std::uint8_t* frame, std::uint8_t length) = 0;
  // SendFrame without the drain: the same request again through a further adapter, when
  // replies to the first copy may already be waiting.
  virtual int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) {
    return SendFrame(frame, length);
  }
  // The adapter (interface index) the following sends leave through, with the PC's address on
  // it (network order) as their source. Index 0: the adapter that carries the address sends
  // broadcasts, the routing table picks it for the rest; with no address either, the routing
  // table alone.
  virtual void SetSendAdapter(int /*adapterIndex*/, std::uint32_t /*addressNetOrder*/) {}
  // The adapter the datagram taken last came in on; 0 when the endpoint cannot tell, as with
  // scripted endpoints that stand for a single adapter.
  virtual int ArrivalAdapter() const { return 0; }
  // Takes one datagram that is already waiting and judges it (JudgeReceivedDatagram), without
  // waiting: the received count, -1 when the endpoint failed, -2 when nothing is waiting, -3
  // for a bad frame. waitUs is how long the reply wait gives this datagram to arrive; the link
  // waits for it on its deadline timer, and test endpoints record it.
  virtual int TakeFrame(std::uint8_t* target, long waitUs) = 0;
  // Discards every datagram already waiting.
  virtual void FlushInput() = 0;
  // Mode 2: 255.255.255.255 on the unit port with broadcast on; mode 0: the given address
  // (network order) on the unit port; other modes change nothing. Always true.
  virtual bool SetDestination(int mode, std::uint32_t addressNetOrder) = 0;
  // The descriptor that turns readable when datagrams arrive; -1 when datagrams never arrive
  // later than they are taken (scripted endpoints).
  virtual int ReadableDescriptor() const { return -1; }
};

}  // namespace kzd

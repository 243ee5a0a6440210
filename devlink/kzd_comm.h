// CKZDComm: the tool's side of the conversation with KZD-01 units.
//
// It owns the UDP endpoint, the request and reply frames, the addressing state of the PC and
// of the unit being addressed, and the list of found units. Tests construct it over a scripted
// endpoint instead of its own socket.
#pragma once

#include <cstdint>

#include "device_list.h"
#include "frame_endpoint.h"
#include "udp_socket.h"
#include "wire_format.h"

namespace kzd {

class CKZDComm {
 public:
  // Talks through its own udpSocket.
  CKZDComm();
  // Talks through the given endpoint, which must outlive this object.
  explicit CKZDComm(CFrameEndpoint& endpoint);
  CKZDComm(const CKZDComm&) = delete;
  CKZDComm& operator=(const CKZDComm&) = delete;

  // Waits for the reply to the request just sent. Returns the received count of a frame for
  // this PC and this command with kind 0x41; -4 at once for a refusal; up to three unrelated
  // frames are skipped with halving waits and the fourth ends the wait with -5 (wrong command)
  // or -6 (not for this PC); other negative results of ReceiveFrame are returned unchanged.
  int WaitReply(long waitUs, std::uint8_t command);

  CFrameEndpoint& Endpoint() { return *endpoint_; }

  CommPacket sendFrame;
  CommPacket replyFrame;
  CUDPSocket udpSocket;
  std::uint8_t targetMac[kMacSize]{};
  std::uint32_t targetIp = 0;  // network order
  std::uint8_t pcMac[kMacSize]{};
  char pcBroadcast[kAddressTextSize]{};
  char pcAddress[kAddressTextSize]{};
  int mismatchCount = 0;
  CBLinkedList deviceList;

 private:
  CFrameEndpoint* endpoint_;
};

}  // namespace kzd

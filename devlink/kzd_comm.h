// CKZDComm: the tool's side of the conversation with KZD-01 units.
//
// It owns the UDP endpoint, the request and reply frames, the addressing state of the PC and
// of the unit being addressed, and the list of found units. Tests construct it over a scripted
// endpoint instead of its own socket.
#pragma once

#include <cstdint>
#include <span>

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

  // Request builders: each fills sendFrame, sets the destination and sends. True when the
  // datagram left the endpoint. Addresses and masks are given in host order.
  bool SendSearch();
  bool SendNameWrite(const std::uint8_t (&name)[kNameSize]);
  bool SendSubnetMaskWrite(std::uint32_t mask);
  bool SendIpAddressRead();
  bool SendIpAddressWrite(std::uint32_t address);
  bool SendEepromTest();
  bool SendFlashRomTest();
  bool SendRmModuleTest();
  bool SendPowerSourceRead();
  bool SendLedBlink();
  bool SendDeviceInfo();
  bool SendRemoteBandRead();
  bool SendRemoteBandWrite(std::uint8_t bandCode, std::uint8_t remoteCh);
  bool SendCustomChRead();
  bool SendCustomChWrite(std::uint8_t customCh);
  bool SendRemoteTargetRead();
  bool SendRemoteTargetWrite(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh);

  // Reply readers. The search and device-info readers poll without waiting; the others wait
  // up to half a second.
  // True when a unit not yet listed answered and was appended to deviceList.
  bool ReadSearchReply();
  // The node the answer updated: filled from the device information, or marked
  // infoUnsupported when the unit refused. nullptr when nothing was updated.
  DeviceNode* ReadDeviceInfoReply();
  bool ReadNameWriteReply();
  bool ReadSubnetMaskWriteReply();
  bool ReadIpAddressWriteReply();
  bool ReadRemoteBandWriteReply();
  // True when the unit reports exactly this address (host order).
  bool ReadIpAddressReply(std::uint32_t expected);
  bool ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh);
  bool ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh);
  // Self tests and power source: the received count, -7 for a data length other than 1, -8
  // for an unexpected data byte, or the failed wait's code. The power source byte (1 AC,
  // 2 PoE) is then in replyFrame.
  int ReadEepromTestReply();
  int ReadFlashRomTestReply();
  int ReadRmModuleTestReply();
  int ReadPowerSourceReply();
  // 1 when acknowledged; the failed wait's code (-4 for a refusal); otherwise the positive
  // received count of a reply that was not an acknowledgement.
  int ReadCustomChWriteReply();
  int ReadRemoteTargetWriteReply();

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
  // Result of the latest WaitReply; a poll that ends in kResultTimeout found nothing waiting.
  int lastWaitResult = 0;
  CBLinkedList deviceList;

 private:
  enum class Receiver { kEveryUnit, kTarget };
  enum class Destination { kEveryUnit, kTargetIp };
  bool SendRequest(std::uint8_t kind, std::uint8_t command, Receiver receiver,
                   Destination destination, std::span<const std::uint8_t> data);
  bool SendFillerRequest(std::uint8_t kind, std::uint8_t command, Destination destination);
  // True for an accepted reply of data length 1 holding 0xFF.
  bool ReadAcknowledgement(std::uint8_t command);
  int ReadSingleByteReply(std::uint8_t command, bool (*expected)(std::uint8_t));
  int ReadThreeWayWriteReply(std::uint8_t command);
  int JudgeReplies(long waitUs, std::uint8_t command);

  CFrameEndpoint* endpoint_;
};

}  // namespace kzd

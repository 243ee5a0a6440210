// UnitLink: the tool's side of the conversation with KZD-01 units.
//
// It owns the UDP endpoint, the request and reply frames, the addressing state of the PC and
// of the unit being addressed, and the list of found units. Tests construct it over a scripted
// endpoint instead of its own socket.
//
// Nothing here blocks. A reply wait takes what is already waiting; when that does not settle
// it, it arms the host's deadline timer and returns, and the wait ends later with the reply
// that satisfies it or at the deadline, after a last read of what is already waiting. Its
// result reaches the caller through a continuation. One wait runs at a time: a second one
// while a wait is pending is a fault of the caller, refused at once with kResultBusy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "deadline_timer.h"
#include "device_list.h"
#include "frame_endpoint.h"
#include "udp_socket.h"
#include "wire_format.h"

namespace kzd {

// Receives the result of a reply wait or of a reader that reports a code.
using WaitDone = std::function<void(int result)>;
// Receives the verdict of a reader that reports only whether the reply was the expected one.
using CheckDone = std::function<void(bool passed)>;

// One adapter of the PC, as the host adapter step found it: what requests through it carry
// and where they leave.
struct PcSide {
  std::string adapterName;  // the device, never an address label; empty when unknown
  int adapterIndex = 0;     // interface index; 0 leaves the choice to the routing table
  std::array<std::uint8_t, kMacSize> mac{};
  std::string address;    // dotted: the PC's address on the adapter
  std::string mask;       // dotted; empty when unknown
  std::string broadcast;  // dotted
};

// How a reply wait judged one datagram it took.
enum class DatagramVerdict {
  kAccepted,      // for this PC and the awaited command (an acceptance or a refusal)
  kBadChecksum,   // a wrong checksum or a declared length beyond the datagram
  kNotForThisPc,  // addressed to another PC's MAC
  kOtherCommand,  // for this PC, but the reply to another command
};
// Sees every datagram a reply wait judges, with the frame as it was read; for diagnostics.
using DatagramObserver = std::function<void(DatagramVerdict verdict, const CommPacket& frame)>;

class UnitLink {
 public:
  // Talks through its own UDP socket.
  UnitLink();
  // Talks through the given endpoint, which must outlive this object.
  explicit UnitLink(FrameEndpoint& endpoint);
  UnitLink(const UnitLink&) = delete;
  UnitLink& operator=(const UnitLink&) = delete;
  ~UnitLink();

  // The host's timer for reply waits, which must outlive this object or be replaced first.
  // Without one, a wait that finds nothing waiting ends at once with kResultTimeout, as a poll.
  void UseDeadlineTimer(DeadlineTimer& timer) { deadline_ = &timer; }

  // Points the link at one unit: the PC side it was found on (adapter, MAC, address, broadcast,
  // the socket's local address text, every-unit destination), so every request leaves through
  // that adapter with that adapter's MAC as sender, and the unit's MAC and IP address. Used
  // before the first request of every operation on a unit; the socket is not re-opened.
  void AddressUnit(const DeviceNode& unit);

  // Waits for the reply to the request just sent and calls `done` with the received count of
  // a frame for this PC and this command with kind 0x41; -4 at once for a refusal; up to three
  // unrelated frames are skipped, each retry waiting half as long as the one before, and the
  // fourth ends the wait with -5 (wrong command) or -6 (not for this PC); -2 when the wait
  // passed without an answer, once what had arrived by the deadline was read; other failures
  // of the endpoint unchanged. A poll (wait 0) never waits and so always ends before this
  // returns. While another wait is pending, that one carries on and this one ends at once with
  // kResultBusy, reported as a programming fault (programming_fault.h).
  void WaitReply(long waitUs, std::uint8_t command, WaitDone done);
  // Ends the current wait without calling its continuation.
  void CancelWait();
  bool Waiting() const { return wait_.active; }
  // Shows every judged datagram to `observer` from now on; an empty one stops it.
  void ObserveDatagrams(DatagramObserver observer) { observer_ = std::move(observer); }

  // Request builders: each fills the request frame, sets the destination and sends. True when
  // the datagram left the endpoint. Addresses and masks are given in host order. The search and
  // device-information requests go out through every search side in turn, each with that
  // side's MAC as sender; true when one of them left.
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
  // The device-information request to one listed unit alone, by its MAC, through the side it
  // was found on; `again` leaves out the drain, as for a further request of a burst.
  bool SendDeviceInfoTo(const DeviceNode& unit, bool again);
  bool SendRemoteBandRead();
  bool SendRemoteBandWrite(std::uint8_t bandCode, std::uint8_t remoteCh);
  bool SendCustomChRead();
  bool SendCustomChWrite(std::uint8_t customCh);
  bool SendRemoteTargetRead();
  bool SendRemoteTargetWrite(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh);

  // Reply readers. The search and device-info readers poll, so they answer at once. A reply
  // counts only when it is addressed to the MAC of the side it came in on.
  // True when a unit not yet listed answered and was appended to Devices(), with that side.
  bool ReadSearchReply();
  // The node the answer updated: filled from the device information, or marked
  // infoUnsupported when the unit refused. nullptr when nothing was updated.
  DeviceNode* ReadDeviceInfoReply();

  // The others wait up to half a second. Acknowledgements: one data byte 0xFF.
  void ReadNameWriteReply(CheckDone done);
  void ReadSubnetMaskWriteReply(CheckDone done);
  void ReadIpAddressWriteReply(CheckDone done);
  void ReadRemoteBandWriteReply(CheckDone done);
  // Read-backs: passed when the unit reports exactly these values (the address in host order).
  void ReadIpAddressReply(std::uint32_t expected, CheckDone done);
  void ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh, CheckDone done);
  void ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh,
                             CheckDone done);
  // Self tests and power source: the received count, -7 for a data length other than 1, -8
  // for an unexpected data byte, or the failed wait's code. The power source (1 AC, 2 PoE),
  // or the unit's error code after a refusal, is then ReplyDataByte().
  void ReadEepromTestReply(WaitDone done);
  void ReadFlashRomTestReply(WaitDone done);
  void ReadRmModuleTestReply(WaitDone done);
  void ReadPowerSourceReply(WaitDone done);
  // 1 when acknowledged; the failed wait's code (-4 for a refusal); otherwise the positive
  // received count of a reply that was not an acknowledgement.
  void ReadCustomChWriteReply(WaitDone done);
  void ReadRemoteTargetWriteReply(WaitDone done);
  // The unit's Custom flag (0 or more) from an accepted reply of one data byte; -7 for another
  // data length, or the failed wait's code.
  void ReadCustomChReply(WaitDone done);

  // The first data byte of the latest reply received.
  std::uint8_t ReplyDataByte() const { return replyFrame_.Data()[0]; }

  FrameEndpoint& Endpoint() { return *endpoint_; }

  // The PC side the host adapter step chose: its MAC, address and broadcast address (texts,
  // cut to fit). The own socket is set to bind that address and to send to every unit; it
  // takes effect at the next ReopenSocket.
  void SetPcSide(std::span<const std::uint8_t, kMacSize> mac, const char* address,
                 const char* broadcast);
  // The same from a whole side, which then is also the only search side.
  void SetPcSide(const PcSide& side);
  // The sides a search goes through, in order (the host's usable adapters, or the one chosen).
  // An empty list leaves them unchanged. The current side stays as it is until a search or
  // AddressUnit takes another.
  void SetSearchSides(std::vector<PcSide> sides);
  const std::vector<PcSide>& SearchSides() const { return searchSides_; }
  // The current side's adapter: requests leave through it.
  const std::string& AdapterName() const { return adapterName_; }
  int AdapterIndex() const { return adapterIndex_; }
  std::span<const std::uint8_t, kMacSize> PcMac() const { return pcMac_; }
  const char* PcAddress() const { return pcAddress_; }
  const char* PcBroadcast() const { return pcBroadcast_; }

  // Closes the own socket and opens it again from the current PC side. False when it could not
  // be opened; the link then has no socket and its sends fail.
  bool ReopenSocket();
  const UdpSocket& Socket() const { return udpSocket_; }
  // The own socket, for sharing among the channels of many units (unit_channels.h).
  UdpSocket& OwnSocket() { return udpSocket_; }

  // The unit AddressUnit pointed the link at; the IP address in network order.
  std::span<const std::uint8_t, kMacSize> TargetMac() const { return targetMac_; }
  std::uint32_t TargetIp() const { return targetIp_; }

  DeviceList& Devices() { return *devices_; }
  const DeviceList& Devices() const { return *devices_; }
  // Keeps its unit records in `devices` (which must outlive it) instead of its own list: the
  // links of units set side by side update the records of the one search.
  void UseDevices(DeviceList& devices) { devices_ = &devices; }

  // The latest frame received.
  const CommPacket& LastReply() const { return replyFrame_; }
  // Frames skipped by the current wait; 0 between waits.
  int MismatchCount() const { return mismatchCount_; }
  // Result of the latest reply wait; a poll that ends in kResultTimeout found nothing waiting.
  int LastWaitResult() const { return lastWaitResult_; }

 private:
  enum class Receiver { kEveryUnit, kTarget };
  enum class Destination { kEveryUnit, kTargetIp };
  struct ReplyWait {
    long waitUs = 0;  // of the current receive attempt; halves after each skipped frame
    std::uint8_t command = 0;
    bool poll = false;
    bool active = false;
    unsigned generation = 0;
    WaitDone done;
  };

  bool SendRequest(std::uint8_t kind, std::uint8_t command, Receiver receiver,
                   Destination destination, std::span<const std::uint8_t> data, bool again = false);
  bool SendFillerRequest(std::uint8_t kind, std::uint8_t command, Destination destination);
  // A request to every unit, sent through every search side.
  bool SendThroughEverySide(std::uint8_t command);
  // Makes this side current: sender MAC, PC address and broadcast, the adapter sends leave by.
  void UseSide(const PcSide& side);
  // The side the datagram taken last came in on: false when it is none the link knows; true
  // with side nullptr when it is the current side (or the endpoint cannot tell).
  bool ArrivalSide(const PcSide*& side) const;
  // A poll: ends before it returns.
  int PollReply(std::uint8_t command);
  // True for an accepted reply of data length 1 holding 0xFF.
  void ReadAcknowledgement(std::uint8_t command, CheckDone done);
  void ReadSingleByteReply(std::uint8_t command, bool (*expected)(std::uint8_t), WaitDone done);
  void ReadThreeWayWriteReply(std::uint8_t command, WaitDone done);

  // One receive attempt: takes what is waiting, or arms the deadline for this attempt's wait.
  void Attempt();
  // Input arrived while an attempt waits.
  void TakeArrived();
  // The deadline passed: what already waits may still settle the wait, else it timed out.
  void TakeLastArrivals();
  // The result a received frame settles, or nothing when it was skipped.
  std::optional<int> Judge(int received);
  void Observe(DatagramVerdict verdict) const;
  void Finish(int result);

  CommPacket sendFrame_;
  CommPacket replyFrame_;
  UdpSocket udpSocket_;
  std::uint8_t targetMac_[kMacSize]{};
  std::uint32_t targetIp_ = 0;  // network order
  std::uint8_t pcMac_[kMacSize]{};
  char pcBroadcast_[kAddressTextSize]{};
  char pcAddress_[kAddressTextSize]{};
  std::string adapterName_;
  int adapterIndex_ = 0;
  std::vector<PcSide> searchSides_;
  int mismatchCount_ = 0;
  int lastWaitResult_ = 0;
  DeviceList deviceList_;
  DeviceList* devices_ = &deviceList_;
  FrameEndpoint* endpoint_;
  DeadlineTimer* deadline_ = nullptr;
  ReplyWait wait_;
  DatagramObserver observer_;
};

}  // namespace kzd

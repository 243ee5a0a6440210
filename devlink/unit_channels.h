// Many units on the one PC socket at once: a channel per unit and a demultiplexer.
//
// Each unit's UnitLink talks through its own UnitChannel. A channel keeps its unit's
// destination and send adapter to itself and sends through the shared port along that route.
// The demultiplexer reads every datagram waiting on the port and queues it to the channel
// whose unit MAC is the datagram's sender; whether it is the reply awaited (PC MAC, command
// code) is the link's judgement, as on a socket of its own. A datagram that no channel claims
// is dropped and counted. A channel with queued input keeps its descriptor (an eventfd)
// readable, so the unit's reply wait wakes on its own input only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "datagram_port.h"
#include "frame_endpoint.h"
#include "wire_format.h"

namespace kzd {

class UnitChannels;

class UnitChannel final : public FrameEndpoint {
 public:
  UnitChannel(UnitChannels& hub, std::span<const std::uint8_t, kMacSize> unitMac);
  ~UnitChannel() override;
  UnitChannel(const UnitChannel&) = delete;
  UnitChannel& operator=(const UnitChannel&) = delete;

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) override;
  void SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) override;
  int ArrivalAdapter() const override { return arrivalAdapter_; }
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  // Reads the port first, so that what other units sent meanwhile reaches their channels.
  void FlushInput() override;
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;
  int ReadableDescriptor() const override { return signal_; }

  std::size_t Pending() const { return queue_.size(); }

 private:
  friend class UnitChannels;
  struct Datagram {
    std::vector<std::uint8_t> bytes;
    int adapter = 0;
  };
  void Queue(const std::array<std::uint8_t, kReceiveBufferSize>& buffer, int size, int adapter);
  void Clear();
  void Signal(bool readable);

  UnitChannels& hub_;
  std::array<std::uint8_t, kMacSize> mac_{};
  DatagramRoute route_;
  int arrivalAdapter_ = 0;
  int signal_ = -1;  // eventfd: readable while the queue holds datagrams
  std::deque<Datagram> queue_;
};

class UnitChannels {
 public:
  // A unit that floods its channel loses what is beyond this, as a full socket buffer would.
  static constexpr std::size_t kMaxQueued = 64;

  explicit UnitChannels(DatagramPort& port) : port_(port) {}

  // The channel of the unit with this MAC; it must end before this object. A second channel
  // for the same MAC replaces the first in the demultiplexer until it ends.
  std::unique_ptr<UnitChannel> Open(std::span<const std::uint8_t, kMacSize> unitMac);

  // Reads every datagram waiting on the port (a bounded number) into the channels.
  void Pump();
  // The port's descriptor: the host calls Pump whenever it is readable.
  int Descriptor() const { return port_.Descriptor(); }

  // Datagrams no channel claimed, too short to name a sender among them, or beyond a full
  // channel.
  long Dropped() const { return dropped_; }

 private:
  friend class UnitChannel;
  using Mac = std::array<std::uint8_t, kMacSize>;
  void Close(const UnitChannel& channel);

  DatagramPort& port_;
  std::map<Mac, UnitChannel*> channels_;
  long dropped_ = 0;
  std::array<std::uint8_t, kReceiveBufferSize> buffer_{};
};

}  // namespace kzd

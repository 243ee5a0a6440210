// A frame endpoint driven by the test: queued datagrams and results come back from
// TakeFrame in order, and every send, destination and wait time is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <variant>
#include <vector>

#include "endpoint_destination.h"
#include "frame_endpoint.h"
#include "wire_format.h"

namespace kzd::test {

using Mac = std::array<std::uint8_t, kMacSize>;

class ScriptedEndpoint final : public FrameEndpoint {
 public:
  struct SentFrame {
    std::vector<std::uint8_t> bytes;  // as sent, checksum included
    int destinationMode;
    std::uint32_t destinationAddress;  // network order; 0 for every unit
    int adapter = 0;                   // the send adapter; 0 when none was set
    std::uint32_t source = 0;          // its PC address, network order
    bool drained = true;               // SendFrame (true) or SendFrameAgain
  };

  // The next receive yields these bytes, judged as a real datagram would be, as if they came
  // in on this adapter (0: unknown).
  void QueueDatagram(std::vector<std::uint8_t> bytes, int arrivalAdapter = 0);
  // A well-formed reply frame.
  void QueueReply(const Mac& sender, const Mac& receiver, std::uint8_t kind, std::uint8_t command,
                  std::span<const std::uint8_t> data, int arrivalAdapter = 0);
  // The next receive returns this result (-1 socket error, -2 time-out).
  void QueueResult(int result);

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) override;
  void SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) override;
  int ArrivalAdapter() const override { return arrivalAdapter_; }
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  void FlushInput() override;
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;

  std::size_t Pending() const { return queue_.size(); }

  std::vector<SentFrame> sends;
  std::vector<long> waits;
  int flushes = 0;
  bool failSends = false;
  // What an empty queue yields.
  int emptyResult = kResultTimeout;

 private:
  struct Datagram {
    std::vector<std::uint8_t> bytes;
    int adapter = 0;
  };
  std::deque<std::variant<int, Datagram>> queue_;
  EndpointDestination destination_;
  int sendAdapter_ = 0;
  std::uint32_t sendSource_ = 0;
  int arrivalAdapter_ = 0;
};

}  // namespace kzd::test

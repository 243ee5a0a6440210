// A frame endpoint driven by the test: queued datagrams and results come back from
// TakeFrame in order, and every send, destination and wait time is recorded.
//
// On a timeline (simulated_timeline.h) datagrams can also have a due time: one is not there
// before it, is waiting from then on, turns the endpoint's descriptor readable, and the drain
// before a send discards it once it is waiting. With answerAfterUs the queued replies become
// the unit's answers, each arriving some time after the request it answers.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "endpoint_destination.h"
#include "frame_endpoint.h"
#include "simulated_timeline.h"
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

  ScriptedEndpoint() = default;
  // Datagrams may arrive on `timeline`, which must outlive it.
  explicit ScriptedEndpoint(SimulatedTimeline& timeline);
  ~ScriptedEndpoint() override;
  ScriptedEndpoint(const ScriptedEndpoint&) = delete;
  ScriptedEndpoint& operator=(const ScriptedEndpoint&) = delete;

  // The next receive yields these bytes, judged as a real datagram would be, as if they came
  // in on this adapter (0: unknown).
  void QueueDatagram(std::vector<std::uint8_t> bytes, int arrivalAdapter = 0);
  // A well-formed reply frame.
  void QueueReply(const Mac& sender, const Mac& receiver, std::uint8_t kind, std::uint8_t command,
                  std::span<const std::uint8_t> data, int arrivalAdapter = 0);
  // The next receive returns this result (-1 socket error, -2 time-out).
  void QueueResult(int result);
  // On the timeline: these bytes arrive at `atUs`. Receives take what is queued above first,
  // then what has arrived, earliest first.
  void DeliverAt(long long atUs, std::vector<std::uint8_t> bytes, int arrivalAdapter = 0);
  void DeliverReplyAt(long long atUs, const Mac& sender, const Mac& receiver, std::uint8_t kind,
                      std::uint8_t command, std::span<const std::uint8_t> data);

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) override;
  void SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) override;
  int ArrivalAdapter() const override { return arrivalAdapter_; }
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  void FlushInput() override;
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;
  // On a timeline, readable while a delivered datagram is waiting; -1 otherwise.
  int ReadableDescriptor() const override { return descriptor_; }

  // Queued and delivered datagrams not yet taken or discarded.
  std::size_t Pending() const { return queue_.size() + delivered_.size(); }
  // Delivered datagrams that have arrived and wait to be taken.
  std::size_t Waiting() const;

  std::vector<SentFrame> sends;
  std::vector<long> waits;
  int flushes = 0;
  // Delivered datagrams the drains discarded.
  int discarded = 0;
  // On a timeline, when set: the queue holds the unit's answers instead. Each send takes the
  // next queued datagram and delivers it this long after the send, or takes a queued result
  // and delivers nothing: that answer is lost.
  std::optional<long long> answerAfterUs;
  bool failSends = false;
  // What an empty queue yields.
  int emptyResult = kResultTimeout;

 private:
  struct Datagram {
    std::vector<std::uint8_t> bytes;
    int adapter = 0;
  };
  struct Delivered {
    long long at;
    Datagram datagram;
  };

  int Judge(const Datagram& datagram, std::uint8_t* target);

  std::deque<std::variant<int, Datagram>> queue_;
  SimulatedTimeline* timeline_ = nullptr;
  int descriptor_ = -1;
  std::vector<Delivered> delivered_;  // by due time, in delivery order on a tie
  EndpointDestination destination_;
  int sendAdapter_ = 0;
  std::uint32_t sendSource_ = 0;
  int arrivalAdapter_ = 0;
};

}  // namespace kzd::test

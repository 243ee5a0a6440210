// A LAN segment of simulated units inside the test process: a frame endpoint whose sends reach
// a set of kzd01-sim units and whose receives yield their replies, judged as real datagrams
// are. Requests to one IP address reach only the unit that has it; broadcasts reach all. No
// socket is involved, so a whole GUI search runs against it without any network. A timer
// descriptor turns readable when the earliest reply is due, so hosts watch it as they watch a
// socket. It is also the raw side of such a socket (DatagramPort), which many units' settings
// share at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <vector>

#include "datagram_port.h"
#include "endpoint_destination.h"
#include "frame_endpoint.h"
#include "unit_set.h"

namespace kzd::test {

// One simulated unit in a few words: MAC 00:00:5E:00:53:<macLast>, mask 255.255.255.0,
// Remote CH 14.
struct SimUnitSettings {
  std::uint8_t macLast;
  const char* name;
  const char* ip;
  const char* version;
  std::uint8_t location;
  std::uint8_t targetTx;
  std::uint8_t bandCode;
  bool refuseInfo;
};

sim::UnitSet MakeSimUnits(std::initializer_list<SimUnitSettings> units);

// Four units of different kinds, answering in this order, in 10.250.77.0/24: new firmware in
// Europe, old firmware with a band code, one that refuses its device information, and new
// firmware in North America with two Target TX bands.
sim::UnitSet FourKindsOfUnits();

class SimulatedSegment final : public FrameEndpoint, public DatagramPort {
 public:
  explicit SimulatedSegment(sim::UnitSet units);
  ~SimulatedSegment() override;
  SimulatedSegment(const SimulatedSegment&) = delete;
  SimulatedSegment& operator=(const SimulatedSegment&) = delete;

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  void FlushInput() override;
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;
  int ReadableDescriptor() const override { return readyTimer_; }

  int SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) override;
  int ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) override;
  int Descriptor() const override { return readyTimer_; }

  const sim::UnitSet& Units() const { return units_; }
  std::size_t PendingCount() const { return pending_.size(); }
  int sendCount = 0;

 private:
  using Clock = std::chrono::steady_clock;
  struct InFlight {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  // Sets the timer descriptor to turn readable when the earliest reply is due.
  void ArmReadyTimer();
  // The request reaches the units; their replies are due after their delays.
  int Deliver(std::uint8_t* frame, std::uint8_t length, const EndpointDestination& to);
  // The earliest reply that is due, else none.
  std::optional<std::vector<std::uint8_t>> TakeDue();

  sim::UnitSet units_;
  std::deque<InFlight> pending_;
  int readyTimer_ = -1;
  EndpointDestination destination_{kDestinationEveryUnit, 0};
};

}  // namespace kzd::test

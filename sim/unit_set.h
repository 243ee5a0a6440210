// UnitSet: every unit one kzd01-sim process plays, answering the datagrams of one socket.
//
// A broadcast search reaches all units at once, so one datagram in may give hundreds of
// replies out. Pure code: the caller sends what comes out and keeps the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim_unit.h"

namespace kzd::sim {

struct OutgoingReply {
  std::size_t unit = 0;  // index of the answering unit
  SimReply reply;
};

struct SetOutcome {
  std::vector<OutgoingReply> replies;
  std::vector<std::size_t> addressChanged;  // units whose IP address or mask changed
  // A unit was addressed by its own MAC: its counts or settings may have changed.
  bool stateTouched = false;
  bool wellFormed = false;  // the datagram was a request at all
};

class UnitSet {
 public:
  UnitSet() = default;
  // Unit i draws its faults' random numbers from seed + i, so runs repeat exactly.
  UnitSet(std::vector<std::pair<UnitState, UnitFaults>> units, std::uint32_t seed);

  SetOutcome Handle(std::span<const std::uint8_t> datagram);

  std::size_t Size() const { return units_.size(); }
  const SimUnit& Unit(std::size_t index) const { return units_[index]; }

 private:
  std::vector<SimUnit> units_;
};

}  // namespace kzd::sim

/*
 * Parses a datagram once and offers the request to every unit in turn, merging their outcomes
 * under the unit's index; a malformed datagram reaches no unit.
 */
#include "unit_set.h"

namespace kzd::sim {

UnitSet::UnitSet(std::vector<std::pair<UnitState, UnitFaults>> units, std::uint32_t seed) {
  units_.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    units_.emplace_back(std::move(units[i].first), units[i].second,
                        seed + static_cast<std::uint32_t>(i));
  }
}

SetOutcome UnitSet::Handle(std::span<const std::uint8_t> datagram) {
  SetOutcome outcome;
  const std::optional<Request> request = ParseRequest(datagram);
  if (!request) {
    return outcome;
  }
  outcome.wellFormed = true;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    SimOutcome one = units_[i].Handle(*request);
    // Broadcasts leave stateTouched false even though units answer them, so a search alone doesn't
    // report changed state.
    if (one.addressed && request->receiver != kEveryUnitMac) {
      outcome.stateTouched = true;
    }
    if (one.addressChanged) {
      outcome.addressChanged.push_back(i);
    }
    for (SimReply& reply : one.replies) {
      outcome.replies.push_back({i, std::move(reply)});
    }
  }
  return outcome;
}

}  // namespace kzd::sim

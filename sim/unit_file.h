// The JSON form of units: the unit file kzd01-sim loads and the state dump it writes.
//
// A dump is itself a valid unit file, so a run can be resumed from it and tests read back what
// a tool wrote with the same parser. Addresses are dotted text, MACs "02:00:00:01:02:03",
// names UTF-8 (stored in the unit as 16 Windows-1252 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "address_text.h"
#include "unit_set.h"
#include "unit_state.h"

namespace kzd::sim {

using UnitList = std::vector<std::pair<UnitState, UnitFaults>>;

struct UnitFile {
  UnitList units;
  std::uint32_t seed = 1;
  bool hasSeed = false;
};

// Parses a unit file. False with a message naming the unit and field on any error: unknown or
// mistyped fields, bad addresses, out-of-range values, duplicate MACs.
bool ParseUnitFile(const std::string& text, UnitFile& file, std::string& error);

// The JSON of every unit of the set: state, request counts and faults.
std::string DumpUnits(const UnitSet& units, std::uint32_t seed);

}  // namespace kzd::sim

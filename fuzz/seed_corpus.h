// Seed inputs for every fuzz target, made from real frames: the requests UnitLink builds and
// the replies simulated units give them, whole sessions recorded through the targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kzd::fuzz {

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The seeds of one target (a name of kTargets); none for an unknown name.
std::vector<Seed> SeedsFor(std::string_view target);

}  // namespace kzd::fuzz

// Units made up for --units N: distinct MACs, names and addresses, settings varied the way a
// real installation's are (old and new firmware, all four locations, AC and PoE, a few with a
// custom channel set), and the same every run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unit_file.h"

namespace kzd::sim {

inline constexpr std::size_t kMaxGeneratedUnits = 1024;

inline constexpr std::size_t kMaxUnitNumber = 60000;

// Units number firstNumber, firstNumber + 1 ... (the number picks MAC, name and settings, so
// separate processes given separate numbers play distinct units). Addresses count up from
// firstIp (host order), skipping host parts .0 and .255.
UnitList GenerateUnits(std::size_t count, std::uint32_t firstIp, std::uint32_t mask,
                       std::size_t firstNumber = 1);

}  // namespace kzd::sim

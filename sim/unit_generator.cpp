/*
 * Derives each unit from its number by plain arithmetic, with no random draws, so the same number
 * gives the same MAC, name and settings in any process. The settings cycle through small tables by
 * remainder, and the firmware version picked first decides which of them apply. Only the address
 * depends on the call: it runs on from firstIp.
 */
#include "unit_generator.h"

#include <algorithm>
#include <array>
#include <string>

#include "value_names.h"

namespace kzd::sim {

namespace {

// Locally administered, so generated units never pose as real hardware.
constexpr std::array<std::uint8_t, 3> kGeneratedMacPrefix = {0x02, 0x4B, 0x5A};

// By the firmware rule 1.25, 1.30 and 1.23 are newer and 1.22 and 1.10 older, so two units in five
// are old.
constexpr std::array<std::array<char, kVersionSize>, 5> kVersions = {{{'1', '.', '2', '5'},
                                                                      {'1', '.', '3', '0'},
                                                                      {'1', '.', '2', '2'},
                                                                      {'1', '.', '2', '3'},
                                                                      {'1', '.', '1', '0'}}};

// Every band code a unit can carry, for older firmware.
constexpr std::array<std::uint8_t, 13> kBandCodes = {101, 105, 110, 6,  114, 29, 23,
                                                     24,  44,  40,  48, 36,  132};

// Per location: every Target TX bit it knows, and a band code of that location.
struct LocationPlan {
  std::uint8_t location;
  // The bits must be contiguous from bit 0: only then is every number from 1 to allBands a valid
  // subset.
  std::uint8_t allBands;
  std::uint8_t bandCode;
};
constexpr std::array<LocationPlan, 4> kLocations = {{{kLocationJapan, 0x1F, 101},
                                                     {kLocationNorthAmerica, 0x07, 29},
                                                     {kLocationEurope, 0x0F, 44},
                                                     {kLocationChina, 0x1F, 132}}};

}  // namespace

UnitList GenerateUnits(std::size_t count, std::uint32_t firstIp, std::uint32_t mask,
                       std::size_t firstNumber) {
  UnitList units;
  std::uint32_t ip = firstIp;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t number = firstNumber + k;
    const std::size_t i = number - 1;  // picks the settings
    // Runs before each use, so it corrects firstIp too. From .255 it takes two steps, over the
    // next .0 to .1.
    while ((ip & 0xFF) == 0 || (ip & 0xFF) == 0xFF) {
      ++ip;
    }
    UnitState state;
    // The last two bytes are the unit number, high byte first: unit 300 ends in 01:2C.
    state.mac = {kGeneratedMacPrefix[0],
                 kGeneratedMacPrefix[1],
                 kGeneratedMacPrefix[2],
                 0,
                 static_cast<std::uint8_t>((i + 1) >> 8),
                 static_cast<std::uint8_t>(i + 1)};
    std::string digits = std::to_string(number);
    digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
    const std::string name = "KZD-01 Unit " + digits;
    // The prefix takes 12 bytes, so four digits fill the name exactly; shorter ones leave zeros.
    std::copy_n(name.begin(), std::min(name.size(), kNameSize), state.name.begin());
    state.ip = ip++;
    state.mask = mask;
    state.version = kVersions[i % kVersions.size()];
    const LocationPlan& plan = kLocations[i % kLocations.size()];
    if (IsNewFirmware(state.version)) {
      // With i = 8 the version is 1.23 and the location Japan; 8 / 4 = 2 gives targetTx 3, bits 0
      // and 1.
      state.location = plan.location;
      // A non-empty subset of the location's bands that changes from unit to unit.
      state.targetTx = static_cast<std::uint8_t>(((i / kLocations.size()) % plan.allBands) + 1);
      state.bandCode = plan.bandCode;
    } else {
      state.location = 0;
      state.targetTx = 0;
      state.bandCode = kBandCodes[i % kBandCodes.size()];
    }
    state.remoteCh = static_cast<std::uint8_t>((i % 7) + 1);
    // Every fifth unit, the same ones that get version 1.10. customCh and bit 7 of remoteCh must
    // be set together.
    if (i % 5 == 4) {
      state.customCh = 1;
      state.remoteCh |= 0x80;
    }
    state.powerSource = i % 3 == 1 ? kPowerSourceAc : kPowerSourcePoe;
    units.emplace_back(state, UnitFaults{});
  }
  return units;
}

}  // namespace kzd::sim

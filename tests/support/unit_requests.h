// What the simulated units of a test LAN hold and what they have been asked, from the state
// dumps their simulators write.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "test_lan.h"
#include "unit_file.h"
#include "wire_format.h"

namespace kzd::test {

// The requests that write a setting; a search only finds and asks device information.
inline constexpr std::uint8_t kSettingCommands[] = {kCommandName,      kCommandSubnetMask,
                                                    kCommandIpAddress, kCommandRemoteBand,
                                                    kCommandCustomCh,  kCommandRemoteTarget};

// The state of the (single) unit a unit host simulates.
inline sim::UnitState StateOf(const TestLan& lan, std::size_t unit) {
  sim::UnitFile file;
  EXPECT_EQ(lan.ReadState(unit, file), "");
  return file.units.empty() ? sim::UnitState{} : file.units[0].first;
}

// Setting requests each of the first `units` unit hosts has had so far, all commands together.
inline std::vector<std::uint32_t> SettingRequests(const TestLan& lan, std::size_t units) {
  std::vector<std::uint32_t> counts;
  for (std::size_t unit = 0; unit < units; ++unit) {
    const sim::UnitState state = StateOf(lan, unit);
    std::uint32_t count = 0;
    for (const std::uint8_t command : kSettingCommands) {
      const auto found = state.requestCounts.find(command);
      count += found == state.requestCounts.end() ? 0 : found->second;
    }
    counts.push_back(count);
  }
  return counts;
}

}  // namespace kzd::test

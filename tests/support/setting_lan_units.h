// The units the setting is tried on over the test LAN, by kzd01ctl and by the GUI alike: a
// newer unit, an older one and one that never acknowledges a mask write on the PC's subnet,
// and a newer unit in the other subnet.
#pragma once

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "unit_file.h"

namespace kzd::test {

inline constexpr const char* kSettingNewerUnit =
    R"([{"mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
        "version": "1.25", "location": 1, "targetTx": 1, "bandCode": 0, "remoteCh": 2}])";
inline constexpr const char* kSettingOlderUnit =
    R"([{"mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
        "version": "1.22", "location": 0, "targetTx": 0, "bandCode": 101, "remoteCh": 2}])";
inline constexpr const char* kSettingMaskDeafUnit =
    R"([{"mac": "00:00:5E:00:53:03", "name": "Balcony", "ip": "10.201.0.13",
        "version": "1.25", "location": 1, "targetTx": 1, "remoteCh": 2,
        "faults": {"ignoreMaskWrite": true}}])";
inline constexpr const char* kSettingFarUnit =
    R"([{"mac": "00:00:5E:00:53:04", "name": "Foyer", "ip": "198.51.100.14",
        "version": "1.25", "location": 2, "targetTx": 1, "remoteCh": 2}])";

inline std::uint32_t HostOrder(const std::string& dotted) {
  return ntohl(inet_addr(dotted.c_str()));
}

// The name a simulated unit holds, all 16 characters.
inline std::string NameOf(const sim::UnitState& state) {
  return std::string(state.name.begin(), state.name.end());
}

// Their MACs, and the unit files in the order tests start them on unit hosts 0 to 3: hosts 0
// to 2 share the PC's subnet, host 3 is in the other subnet.
inline constexpr const char* kNewerMac = "00:00:5E:00:53:01";
inline constexpr const char* kOlderMac = "00:00:5E:00:53:02";
inline constexpr const char* kMaskDeafMac = "00:00:5E:00:53:03";
inline constexpr const char* kFarMac = "00:00:5E:00:53:04";
inline constexpr std::size_t kSettingUnitCount = 4;
inline constexpr const char* kSettingUnitFiles[kSettingUnitCount] = {
    kSettingNewerUnit, kSettingOlderUnit, kSettingMaskDeafUnit, kSettingFarUnit};

}  // namespace kzd::test

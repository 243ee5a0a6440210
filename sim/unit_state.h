// What one simulated KZD-01 unit holds and how it misbehaves on purpose.
//
// UnitState is the unit's lasting configuration, changed by the write commands; UnitFaults are
// the faults a test or demo switches on per unit. Both are plain records: SimUnit owns one of
// each, the JSON unit file reads and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "wire_format.h"

namespace kzd::sim {

using Mac = std::array<std::uint8_t, kMacSize>;

struct UnitState {
  Mac mac{};
  std::array<std::uint8_t, kNameSize> name{};  // Windows-1252, NUL-padded as written
  std::uint32_t ip = 0;                        // host order
  std::uint32_t mask = 0;                      // host order
  std::array<char, kVersionSize> version{'1', '.', '2', '5'};
  std::uint8_t location = 1;
  std::uint8_t targetTx = 0;
  std::uint8_t bandCode = 0;
  std::uint8_t remoteCh = 0;
  std::uint8_t customCh = 0;
  std::uint8_t powerSource = kPowerSourceAc;
  // Counted for the state dump, so tests see which commands reached the unit.
  std::uint32_t ledBlinks = 0;
  std::map<std::uint8_t, std::uint32_t> requestCounts;  // command code -> requests addressed here

  bool operator==(const UnitState&) const = default;
};

// A self test the unit fails: it refuses the test and reports `code` in its reply.
struct SelfTestFault {
  std::uint8_t command =
      kCommandEepromTest;  // kCommandEepromTest, kCommandFlashRomTest or RM_MODULE
  std::uint8_t code = 0;

  bool operator==(const SelfTestFault&) const = default;
};

struct UnitFaults {
  bool refuseDeviceInfo = false;
  bool refuseCustomChWrite = false;
  std::optional<SelfTestFault> failSelfTest;
  double dropShare = 0.0;        // share of replies silently not sent, 0 to 1
  bool corruptChecksum = false;  // every reply leaves with a checksum one off
  int foreignFramesFirst = 0;    // frames addressed to another PC sent before each reply
  int replyDelayMs = 0;          // every reply leaves this much later
  bool ignoreIpWrite = false;    // an IP address write is neither acknowledged nor applied
  bool ignoreMaskWrite = false;  // a subnet mask write is neither acknowledged nor applied
  // Requests the unit refuses without acting, by command code, for reads and for writes.
  std::set<std::uint8_t> refuseReads;
  std::set<std::uint8_t> refuseWrites;
  // The commands whose replies the reply faults (dropShare, corruptChecksum, foreignFramesFirst,
  // replyDelayMs) touch; empty: every command. So a unit can be found and then misbehave.
  std::set<std::uint8_t> faultCommands;

  bool operator==(const UnitFaults&) const = default;
};

// The tool's firmware rule (newer firmware: version digits read as a number of 123 or more).
bool IsNewFirmware(const std::array<char, kVersionSize>& version);

}  // namespace kzd::sim

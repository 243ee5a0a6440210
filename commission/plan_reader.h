// A venue plan: the list `search --csv` (or `search --json`) printed, edited to say what each
// unit should hold. One row per unit, keyed by its MAC address; an empty cell keeps the unit's
// value. Columns that cannot be set (the version, the unit's number, the adapter it answered
// on) are ignored; a column the plan cannot mean is refused by its name.
//
// Reading is text in, rows or refusals out: no I/O, no unit. Whether a cell is a valid value
// for its unit is decided later, against the unit the search found.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire_format.h"

namespace kzd {

enum PlanField : int { kPlanName, kPlanIp, kPlanMask, kPlanLocation, kPlanTargetTx, kPlanRemoteCh };
inline constexpr int kPlanFieldCount = 6;
// The headings search --csv gives the settable columns, by PlanField.
inline constexpr const char* kPlanFieldHeadings[kPlanFieldCount] = {
    "Name", "IP Address", "Subnet Mask", "Location", "Target TX", "Remote CH"};
// The keys search --json gives the same fields, by PlanField.
inline constexpr const char* kPlanFieldKeys[kPlanFieldCount] = {"name",     "ip",       "mask",
                                                                "location", "targetTx", "remoteCh"};

struct PlanRow {
  // CSV: the line the record starts on, the header being line 1. JSON: the object's place in
  // the array, from 1. Plan::rowName says which.
  int row = 0;
  std::array<std::uint8_t, kMacSize> mac{};
  // Unset: keep the unit's value. Names are taken as they stand, other cells without the
  // blanks around them.
  std::array<std::optional<std::string>, kPlanFieldCount> cells{};
};

struct PlanRefusal {
  int row = 0;  // 0 when it is about the plan as a whole (its header, its syntax)
  std::string message;
};

struct Plan {
  const char* rowName = "line";  // "entry" in a JSON plan
  std::vector<PlanRow> rows;
  // Empty when the plan can be checked against the units.
  std::vector<PlanRefusal> refusals;
};

// CSV (RFC 4180 quoting; CR LF or LF line ends; a UTF-8 byte order mark is skipped; blank
// lines are skipped), or JSON (search --json's array of objects) when the text starts with [ or {.
Plan ReadPlan(std::string_view text);

}  // namespace kzd

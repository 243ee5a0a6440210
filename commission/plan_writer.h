// A plan as text again: the rows ReadPlan took, as CSV under the headings search --csv gives
// the settable columns, or as a JSON array of objects with the keys search --json uses. A cell
// left unset stays empty (null in JSON), so the text reads back to the same rows.
#pragma once

#include <string>
#include <vector>

#include "plan_reader.h"

namespace kzd {

// A header row ("Mac Address", then the settable columns), then one CR LF record per row;
// quoting and spreadsheet guards as in search --csv.
std::string PlanCsv(const std::vector<PlanRow>& rows);

// One object per row: "mac" and the settable fields. Bytes that are not UTF-8 (a name from a
// CSV plan may hold any) are written as U+FFFD.
std::string PlanJson(const std::vector<PlanRow>& rows);

}  // namespace kzd

// The doctor's checklist (checklist.h) as JSON, and the verb's exit status; the text report is
// the core's (checklist_report.h), which the GUI shows too.
#pragma once

#include <nlohmann/json.hpp>

#include <vector>

#include "checklist.h"

namespace kzd::cli {

// {"checks": [{"check", "verdict", "detail", "fix"?, ...data}], "problems": N}
nlohmann::ordered_json ReportJson(const std::vector<CheckLine>& lines);

// 1 when a line shows a problem; a check that cannot tell is no problem found.
int ReportExitStatus(const std::vector<CheckLine>& lines);

}  // namespace kzd::cli

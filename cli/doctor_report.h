// The doctor's checklist (checklist.h) printed as text or JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "checklist.h"

namespace kzd::cli {

// "ok           port: ..." with the fix on an indented line of its own.
std::string ReportText(const std::vector<CheckLine>& lines);
// {"checks": [{"check", "verdict", "detail", "fix"?, ...data}], "problems": N}
nlohmann::ordered_json ReportJson(const std::vector<CheckLine>& lines);

// 1 when a line shows a problem; a check that cannot tell is no problem found.
int ReportExitStatus(const std::vector<CheckLine>& lines);

}  // namespace kzd::cli

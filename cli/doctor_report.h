// The doctor's checklist: one line per check with a verdict and, for a problem, how to fix it;
// printed as text or JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kzd::cli {

enum class Verdict { kOk, kProblem, kCannotTell };

struct CheckLine {
  std::string check;  // "adapter", "port", "probe", "firewall", "live search"
  Verdict verdict = Verdict::kOk;
  std::string detail;
  std::string fix;              // a problem's remedy; empty otherwise
  nlohmann::ordered_json data;  // figures a script may want (an object), or null
};

std::string VerdictText(Verdict verdict);

// "ok           port: ..." with the fix on an indented line of its own.
std::string ReportText(const std::vector<CheckLine>& lines);
// {"checks": [{"check", "verdict", "detail", "fix"?, ...data}], "problems": N}
nlohmann::ordered_json ReportJson(const std::vector<CheckLine>& lines);

// 1 when a line shows a problem; a check that cannot tell is no problem found.
int ReportExitStatus(const std::vector<CheckLine>& lines);

}  // namespace kzd::cli

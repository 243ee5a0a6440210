/*
 * Words checklist lines as console text: ReportText builds on FindingText and FixText, so a line
 * reads the same alone and in the report.
 */
#include "checklist_report.h"

namespace kzd {

namespace {

// Wide enough for "cannot tell" and a space.
constexpr std::size_t kVerdictColumn = 13;

}  // namespace

std::string FindingText(const CheckLine& line) {
  return line.check + ": " + line.detail;
}

std::string FixText(const CheckLine& line) {
  return line.fix.empty() ? std::string() : "fix: " + line.fix;
}

std::string ReportText(const std::vector<CheckLine>& lines) {
  std::string text;
  for (const CheckLine& line : lines) {
    std::string verdict = VerdictText(line.verdict);
    // Pads with spaces up to column 13: "ok" gets eleven, "cannot tell" two. A verdict text longer
    // than 13 characters would be cut.
    verdict.resize(kVerdictColumn, ' ');
    text += verdict + FindingText(line) + "\n";
    if (!line.fix.empty()) {
      text += std::string(kVerdictColumn, ' ') + FixText(line) + "\n";
    }
  }
  return text;
}

int ProblemCount(const std::vector<CheckLine>& lines) {
  int problems = 0;
  for (const CheckLine& line : lines) {
    problems += line.verdict == Verdict::kProblem ? 1 : 0;
  }
  return problems;
}

}  // namespace kzd

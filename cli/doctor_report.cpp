#include "doctor_report.h"

#include "exit_codes.h"

namespace kzd::cli {

std::string ReportText(const std::vector<CheckLine>& lines) {
  std::string text;
  for (const CheckLine& line : lines) {
    std::string verdict = VerdictText(line.verdict);
    verdict.resize(13, ' ');
    text += verdict + line.check + ": " + line.detail + "\n";
    if (!line.fix.empty()) {
      text += std::string(13, ' ') + "fix: " + line.fix + "\n";
    }
  }
  return text;
}

nlohmann::ordered_json ReportJson(const std::vector<CheckLine>& lines) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  int problems = 0;
  for (const CheckLine& line : lines) {
    nlohmann::ordered_json entry = {
        {"check", line.check}, {"verdict", VerdictText(line.verdict)}, {"detail", line.detail}};
    if (!line.fix.empty()) {
      entry["fix"] = line.fix;
    }
    if (line.data.is_object()) {
      entry.update(line.data);
    }
    checks.push_back(entry);
    problems += line.verdict == Verdict::kProblem ? 1 : 0;
  }
  return {{"checks", checks}, {"problems", problems}};
}

int ReportExitStatus(const std::vector<CheckLine>& lines) {
  for (const CheckLine& line : lines) {
    if (line.verdict == Verdict::kProblem) {
      return kExitFailed;
    }
  }
  return kExitDone;
}

}  // namespace kzd::cli

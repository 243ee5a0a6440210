/*
 * Turns checklist lines into JSON and an exit status; both rest on ProblemCount, so "problems" is
 * above 0 exactly when the status is kExitFailed.
 */
#include "doctor_report.h"

#include "checklist_report.h"
#include "exit_codes.h"

namespace kzd::cli {

nlohmann::ordered_json ReportJson(const std::vector<CheckLine>& lines) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const CheckLine& line : lines) {
    nlohmann::ordered_json entry = {
        {"check", line.check}, {"verdict", VerdictText(line.verdict)}, {"detail", line.detail}};
    if (!line.fix.empty()) {
      entry["fix"] = line.fix;
    }
    if (line.data.is_object()) {
      // Merges at the top level of the entry: a data key named like one already set, such as
      // "detail", replaces it.
      entry.update(line.data);
    }
    checks.push_back(entry);
  }
  return {{"checks", checks}, {"problems", ProblemCount(lines)}};
}

int ReportExitStatus(const std::vector<CheckLine>& lines) {
  return ProblemCount(lines) > 0 ? kExitFailed : kExitDone;
}

}  // namespace kzd::cli

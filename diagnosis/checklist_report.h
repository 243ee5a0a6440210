// How the doctor words a checklist's lines, for every front end: kzd01ctl prints them, the
// GUI's reasons window shows them line by line, in the same words.
#pragma once

#include <string>
#include <vector>

#include "checklist.h"

namespace kzd {

// "port: UDP port 51310 is free": the check's name, then what it found.
std::string FindingText(const CheckLine& line);
// "fix: ..." for a problem's remedy; empty when the line has none.
std::string FixText(const CheckLine& line);
// The whole report: "ok           port: ..." per line, the verdict padded to one column, with
// the fix on an indented line of its own.
std::string ReportText(const std::vector<CheckLine>& lines);
// Lines that show a problem; a check that cannot tell is no problem found.
int ProblemCount(const std::vector<CheckLine>& lines);

}  // namespace kzd

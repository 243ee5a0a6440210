// Runs a built program the way a script would and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace kzd::test {

struct ProgramResult {
  int exitCode = -1;  // 128 + signal when the program was killed
  std::string out;
  std::string err;
};

// Runs path with arguments in the caller's namespaces. beforeExec, when given, runs in the
// child just before the program starts (to drop a capability, say).
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         void (*beforeExec)() = nullptr);

}  // namespace kzd::test

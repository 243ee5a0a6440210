// The argument vector exec and posix_spawn take, made from strings.
#pragma once

#include <string>
#include <vector>

namespace kzd {

// The whole command line (argv[0] first), as pointers into the strings given, ended by a null
// pointer. The strings must outlive the vector; the callee does not write through them.
inline std::vector<char*> ExecArguments(const std::vector<std::string>& commandLine) {
  std::vector<char*> argv;
  argv.reserve(commandLine.size() + 1);
  for (const std::string& argument : commandLine) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  return argv;
}

// The same for `program` (argv[0]) followed by `arguments`.
inline std::vector<char*> ExecArguments(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  std::vector<char*> argv = ExecArguments(arguments);
  argv.insert(argv.begin(), const_cast<char*>(program.c_str()));
  return argv;
}

}  // namespace kzd

// kzd-bench-soak --rounds N [--interface NAME] MAC: kzd01ctl's own command line run round after
// round in this one process: `--json search` (five passes, as an installer runs it), then `set MAC
// --name "SOAK n"` with a new name each round. kzd01ctl runs one command a process, so growth
// inside a process would never show there; here it does. After each round one line goes to stderr
// (SoakRoundLine): the units the search listed, whether the setting completed, the round's time,
// resident memory and open descriptors. A setting that ends otherwise than completed (failed, or
// refused by the unit's state a failure left) counts as failed and the rounds go on. Exit status 0
// after the last round, 1 when a search could not run, 2 on a usage error.
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "echo_privilege.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "process_footprint.h"
#include "run_command_line.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: kzd-bench-soak --rounds N [--interface NAME] MAC\n");
  return 2;
}

// kzd01ctl's command line with these arguments, as main() would run it.
int RunKzd01ctl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "kzd01ctl");
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return kzd::cli::RunCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// What the commands printed on stdout since the last call, which empties it: stdout is one
// file for the whole run, so a round opens and closes no descriptor of its own.
std::string TakeOutput() {
  std::cout.flush();
  std::fflush(stdout);
  std::string text;
  char chunk[65536];
  ssize_t got;
  off_t at = 0;
  while ((got = pread(STDOUT_FILENO, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) < 0) {
    std::perror("kzd-bench-soak: emptying stdout");
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  kzd::OpenEchoSocketAndDropCapabilities();
  int rounds = 0;
  std::vector<std::string> global;
  std::string mac;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--interface") == 0 && i + 1 < argc) {
      global = {"--interface", argv[++i]};
    } else if (mac.empty() && argv[i][0] != '-') {
      mac = argv[i];
    } else {
      return Usage();
    }
  }
  if (rounds <= 0 || mac.empty()) {
    return Usage();
  }
  // The commands' output is read back from a file of its own; the round lines go to stderr.
  const int output = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (output < 0 || dup2(output, STDOUT_FILENO) < 0) {
    std::perror("kzd-bench-soak: stdout");
    return 1;
  }
  close(output);

  for (int round = 1; round <= rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> search = global;
    search.insert(search.end(), {"--json", "search"});
    if (RunKzd01ctl(search) != kzd::cli::kExitDone) {
      std::fprintf(stderr, "kzd-bench-soak: the search failed in round %d\n", round);
      return 1;
    }
    const auto listed = nlohmann::json::parse(TakeOutput(), nullptr, false);
    std::vector<std::string> set = global;
    set.insert(set.end(), {"set", mac, "--name", "SOAK " + std::to_string(round)});
    const int setStatus = RunKzd01ctl(set);
    TakeOutput();
    if (kzd::cli::InterruptSignal() != 0) {
      return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    const std::string line = kzd::SoakRoundLine(
        round, listed.is_array() ? static_cast<unsigned>(listed.size()) : 0,
        setStatus == kzd::cli::kExitDone, took.count(), kzd::ReadProcessFootprint());
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  return 0;
}

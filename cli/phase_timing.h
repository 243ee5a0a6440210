// Timing of one phase of a verb, for benchmarks: with --timings a verb reports on stderr how
// long its search, setting sequence or self check took, apart from the rest of the run
// (adapter lookup, reachability check, address probe).
#pragma once

#include <chrono>
#include <string>
#include <utility>

namespace kzd::cli {

class PhaseTiming {
 public:
  // Nothing is timed or printed when `enabled` is false.
  PhaseTiming(bool enabled, std::string name) : enabled_(enabled), name_(std::move(name)) {}
  // Prints "timing NAME-ms=MS" (milliseconds with one decimal) followed by `extra`.
  void Stop(const std::string& extra = {});

 private:
  bool enabled_;
  std::string name_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kzd::cli

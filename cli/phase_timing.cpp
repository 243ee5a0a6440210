/*
 * Reports a phase's elapsed steady-clock time on stderr, keeping stdout for results.
 */
#include "phase_timing.h"

#include <cstdio>

namespace kzd::cli {

void PhaseTiming::Stop(const std::string& extra) {
  if (!enabled_) {
    return;
  }
  // Disarms the timing, so a repeated Stop prints nothing.
  enabled_ = false;
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start_;
  std::fprintf(stderr, "timing %s-ms=%.1f%s%s\n", name_.c_str(), elapsed.count(),
               extra.empty() ? "" : " ", extra.c_str());
}

}  // namespace kzd::cli

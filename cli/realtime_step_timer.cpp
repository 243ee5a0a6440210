#include "realtime_step_timer.h"

#include <algorithm>

#include "interrupt_signal.h"

namespace kzd {

void CRealTimeStepTimer::Arm(int id, int milliseconds) {
  armed_[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), order_++};
}

std::optional<int> CRealTimeStepTimer::Run(const std::function<void(int id)>& fire,
                                           const std::function<bool()>& finished) {
  while (!armed_.empty() && !finished()) {
    const auto next =
        std::min_element(armed_.begin(), armed_.end(), [](const auto& a, const auto& b) {
          return a.second.at != b.second.at ? a.second.at < b.second.at
                                            : a.second.order < b.second.order;
        });
    const int id = next->first;
    if (cli::SleepUnlessInterrupted(next->second.at)) {
      return id;
    }
    // One-shot: gone before its step runs, so the step may arm it again.
    armed_.erase(next);
    fire(id);
    // A step may wait for a reply; a signal that came meanwhile is told as this step's.
    if (cli::InterruptSignal() != 0) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace kzd

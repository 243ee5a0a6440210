#include "realtime_step_timer.h"

#include <algorithm>
#include <thread>

namespace kzd {

void CRealTimeStepTimer::Arm(int id, int milliseconds) {
  armed_[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), order_++};
}

void CRealTimeStepTimer::SleepUntil(Clock::time_point at) {
  if (waits_ != nullptr) {
    waits_->RunOnce(at);
  } else {
    std::this_thread::sleep_until(at);
  }
}

void CRealTimeStepTimer::Run(const std::function<void(int id)>& fire,
                             const std::function<bool()>& finished) {
  while ((!armed_.empty() || Waiting()) && !finished()) {
    if (armed_.empty()) {
      SleepUntil(Clock::time_point::max());
      continue;
    }
    const auto next =
        std::min_element(armed_.begin(), armed_.end(), [](const auto& a, const auto& b) {
          return a.second.at != b.second.at ? a.second.at < b.second.at
                                            : a.second.order < b.second.order;
        });
    const int id = next->first;
    if (Clock::now() < next->second.at) {
      // A reply or its deadline may come first and arm other steps: look again after.
      SleepUntil(next->second.at);
      continue;
    }
    // One-shot: gone before its step runs, so the step may arm it again.
    armed_.erase(next);
    fire(id);
  }
}

}  // namespace kzd

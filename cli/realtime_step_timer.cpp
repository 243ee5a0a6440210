#include "realtime_step_timer.h"

#include <algorithm>
#include <thread>

namespace kzd {

void CRealTimeStepTimer::Arm(int id, int milliseconds) {
  armed_[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), order_++};
}

void CRealTimeStepTimer::Run(const std::function<void(int id)>& fire,
                             const std::function<bool()>& finished) {
  while (!armed_.empty() && !finished()) {
    const auto next =
        std::min_element(armed_.begin(), armed_.end(), [](const auto& a, const auto& b) {
          return a.second.at != b.second.at ? a.second.at < b.second.at
                                            : a.second.order < b.second.order;
        });
    const int id = next->first;
    std::this_thread::sleep_until(next->second.at);
    // One-shot: gone before its step runs, so the step may arm it again.
    armed_.erase(next);
    fire(id);
  }
}

}  // namespace kzd

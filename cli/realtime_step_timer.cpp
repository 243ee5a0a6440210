#include "realtime_step_timer.h"

#include <algorithm>

#include "interrupt_signal.h"

namespace kzd {

void RealTimeStepTimer::Arm(int id, int milliseconds) {
  armed_[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), order_++};
}

void RealTimeStepTimer::SleepUntil(Clock::time_point at) {
  if (Waiting()) {
    waits_->RunOnce(at);
  } else {
    cli::SleepUnlessInterrupted(at);
  }
}

std::optional<int> RealTimeStepTimer::Run(const std::function<void(int id)>& fire,
                                          const std::function<bool()>& finished) {
  // The step that fired last: a reply wait it began is still part of it.
  std::optional<int> running;
  while ((!armed_.empty() || Waiting()) && !finished()) {
    if (armed_.empty()) {
      SleepUntil(Clock::time_point::max());
      if (cli::InterruptSignal() != 0) {
        return running;
      }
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
      if (cli::InterruptSignal() != 0) {
        return Waiting() && running ? running : std::optional<int>(id);
      }
      continue;
    }
    // One-shot: gone before its step runs, so the step may arm it again.
    armed_.erase(next);
    running = id;
    fire(id);
    // A step may wait for a reply; a signal that came meanwhile is told as this step's.
    if (cli::InterruptSignal() != 0) {
      return id;
    }
  }
  return std::nullopt;
}

}  // namespace kzd

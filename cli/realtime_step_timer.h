// The command line's step timer: one-shot timers on the steady clock, fired in due order by a
// plain loop on the calling thread, the way the GUI's event loop fires QTimers.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "poll_loop.h"
#include "step_timer.h"

namespace kzd {

class RealTimeStepTimer final : public StepTimer {
 public:
  // `waits`, when given, is the link's deadline timer: Run serves its replies and deadlines
  // while it sleeps, and a wait armed there counts as armed.
  explicit RealTimeStepTimer(PollLoop* waits = nullptr) : waits_(waits) {}

  void Arm(int id, int milliseconds) override;

  // Sleeps until the earliest armed timer is due and fires it through `fire`, again and again,
  // until nothing is armed or `finished` says so. A caught SIGINT or SIGTERM stops it between
  // steps: then it returns the step that was running when the signal was noticed, else the
  // step it was waiting for.
  std::optional<int> Run(const std::function<void(int id)>& fire,
                         const std::function<bool()>& finished);

 private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point at;
    long long order;
  };
  bool Waiting() const { return waits_ != nullptr && waits_->Armed(); }
  void SleepUntil(Clock::time_point at);

  PollLoop* waits_;
  std::map<int, Due> armed_;
  long long order_ = 0;
};

}  // namespace kzd

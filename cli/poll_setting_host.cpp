/*
 * Supplies step timers backed by the poll loop, so setting steps fire from the same loop that
 * serves replies.
 */
#include "poll_setting_host.h"

#include <map>

namespace kzd::cli {

namespace {

// One-shot steps by id, each a timer of the loop.
class PollStepTimer final : public StepTimer {
 public:
  PollStepTimer(PollLoop& waits, std::function<void(int)> fire)
      : waits_(waits), fire_(std::move(fire)) {}

  void Arm(int id, int milliseconds) override {
    // Each id keeps one timer, created on first use and reused when the step is armed again.
    std::unique_ptr<DeadlineTimer>& timer = timers_[id];
    if (!timer) {
      timer = waits_.AddTimer();
    }
    // The loop's timer takes microseconds: 5 ms becomes 5000.
    timer->Arm(static_cast<long>(milliseconds) * 1000, -1, nullptr, [this, id] { fire_(id); });
  }

 private:
  PollLoop& waits_;
  std::function<void(int)> fire_;
  std::map<int, std::unique_ptr<DeadlineTimer>> timers_;
};

}  // namespace

std::unique_ptr<StepTimer> PollSettingHost::NewStepTimer(std::function<void(int id)> fire) {
  return std::make_unique<PollStepTimer>(waits_, std::move(fire));
}

}  // namespace kzd::cli

// The setting runner's host on kzd01ctl's poll loop: each step timer and reply deadline is a
// timer of the loop, and the shared socket is watched by it.
#pragma once

#include "poll_loop.h"
#include "setting_runner.h"

namespace kzd::cli {

class PollSettingHost final : public SettingHost {
 public:
  explicit PollSettingHost(PollLoop& waits) : waits_(waits) {}

  std::unique_ptr<StepTimer> NewStepTimer(std::function<void(int id)> fire) override;
  std::unique_ptr<DeadlineTimer> NewDeadline() override { return waits_.AddTimer(); }
  void WatchPort(int descriptor, std::function<void()> readable) override {
    waits_.Watch(descriptor, std::move(readable));
  }

 private:
  PollLoop& waits_;
};

}  // namespace kzd::cli

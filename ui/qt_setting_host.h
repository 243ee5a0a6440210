// The setting runner's host on the GUI thread's event loop: step timers and reply deadlines
// are Qt timers, and the shared socket is watched by a socket notifier.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "setting_runner.h"

namespace kzd {

class QtSettingHost final : public SettingHost {
 public:
  QtSettingHost() = default;
  ~QtSettingHost() override;
  QtSettingHost(const QtSettingHost&) = delete;
  QtSettingHost& operator=(const QtSettingHost&) = delete;

  std::unique_ptr<StepTimer> NewStepTimer(std::function<void(int id)> fire) override;
  std::unique_ptr<DeadlineTimer> NewDeadline() override;
  void WatchPort(int descriptor, std::function<void()> readable) override;

 private:
  std::unique_ptr<QSocketNotifier> port_;
  std::function<void()> readable_;
};

}  // namespace kzd

/*
 * Makes the Qt timers the setting runner asks for and keeps at most one notifier on its port. Each
 * timer goes to the caller, who owns it.
 */
#include "qt_setting_host.h"

#include "qt_deadline_timer.h"
#include "qt_step_timer.h"

namespace kzd {

QtSettingHost::~QtSettingHost() = default;

std::unique_ptr<StepTimer> QtSettingHost::NewStepTimer(std::function<void(int id)> fire) {
  return std::make_unique<QtStepTimer>(std::move(fire));
}

std::unique_ptr<DeadlineTimer> QtSettingHost::NewDeadline() {
  return std::make_unique<QtDeadlineTimer>();
}

void QtSettingHost::WatchPort(int descriptor, std::function<void()> readable) {
  // The old watch ends first, so a negative descriptor or an empty callback simply stops watching.
  port_.reset();
  readable_ = std::move(readable);
  if (descriptor < 0 || !readable_) {
    return;
  }
  port_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  QObject::connect(port_.get(), &QSocketNotifier::activated, port_.get(), [this] {
    // Held in a copy: the call may watch again and replace the callback.
    const std::function<void()> callback = readable_;
    callback();
  });
}

}  // namespace kzd

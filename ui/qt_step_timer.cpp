/*
 * Keeps one reusable single-shot timer per id and reports each expiry through one shared callback
 * with that id.
 */
#include "qt_step_timer.h"

#include <utility>

namespace kzd {

QtStepTimer::QtStepTimer(std::function<void(int)> onTimer, QObject* parent)
    : QObject(parent), onTimer_(std::move(onTimer)) {}

void QtStepTimer::Arm(int id, int milliseconds) {
  // A new id gets an empty entry here, filled below. Arming a known id again restarts its timer,
  // dropping the earlier deadline.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // Precise timers keep the 1 and 10 ms steps near their nominal length.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer.get(), &QTimer::timeout, this, [this, id] { onTimer_(id); });
  }
  timer->start(milliseconds);
}

void QtStepTimer::KillAll() {
  // Stopped timers stay in the map for the next Arm.
  for (auto& [id, timer] : timers_) {
    timer->stop();
  }
}

bool QtStepTimer::IsArmed(int id) const {
  const auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

}  // namespace kzd

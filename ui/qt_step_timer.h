// QtStepTimer: the one-shot step timers of a sequence, as single-shot QTimers keyed by id.
// The owning dialog hands the fired id on to its sequence's OnTimer.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "step_timer.h"

namespace kzd {

class QtStepTimer final : public QObject, public StepTimer {
  Q_OBJECT

 public:
  explicit QtStepTimer(std::function<void(int)> onTimer, QObject* parent = nullptr);

  void Arm(int id, int milliseconds) override;
  // Stops every armed timer; nothing fires afterwards.
  void KillAll();
  bool IsArmed(int id) const;

 private:
  std::function<void(int)> onTimer_;
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace kzd

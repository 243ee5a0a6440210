// QtDeadlineTimer: the core's reply and probe deadlines on the GUI thread's event loop, as a
// precise single-shot QTimer and a QSocketNotifier on the descriptor being waited on. The
// notifier is enabled only while something is armed, so unread input outside a wait never
// wakes the loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

#include "deadline_timer.h"

namespace kzd {

class QtDeadlineTimer final : public QObject, public DeadlineTimer {
  Q_OBJECT

 public:
  explicit QtDeadlineTimer(QObject* parent = nullptr);
  ~QtDeadlineTimer() override;

  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override;
  void Cancel() override;

 private:
  void Watch(int descriptor);
  void OnReadable();
  void OnExpired();

  QTimer timer_;
  QSocketNotifier* notifier_ = nullptr;
  int descriptor_ = -1;
  std::function<void()> readable_;
  std::function<void()> expired_;
};

}  // namespace kzd

/*
 * Waits for input on a descriptor or for a deadline, whichever comes first, and runs the matching
 * callback. Arm stores both callbacks, points the notifier at the descriptor and starts the timer.
 * Input does not stop the timer; that takes Cancel or a new Arm.
 */
#include "qt_deadline_timer.h"

namespace kzd {

QtDeadlineTimer::QtDeadlineTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QtDeadlineTimer::OnExpired);
}

QtDeadlineTimer::~QtDeadlineTimer() {
  Cancel();
}

// Rounding example: 1500 microseconds become 2 milliseconds, and 1000 stay 1. A negative
// descriptor waits for the deadline alone.
void QtDeadlineTimer::Arm(long microseconds, int descriptor, std::function<void()> readable,
                          std::function<void()> expired) {
  readable_ = std::move(readable);
  expired_ = std::move(expired);
  Watch(descriptor);
  // Whole milliseconds, rounded up: a deadline never passes early.
  timer_.start(static_cast<int>((microseconds + 999) / 1000));
}

void QtDeadlineTimer::Cancel() {
  timer_.stop();
  if (notifier_ != nullptr) {
    notifier_->setEnabled(false);
  }
}

void QtDeadlineTimer::Watch(int descriptor) {
  if (descriptor != descriptor_ && notifier_ != nullptr) {
    // It may be the notifier whose signal is running now.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  // An unchanged descriptor keeps its notifier, which is just enabled again below.
  descriptor_ = descriptor;
  if (descriptor < 0) {
    return;
  }
  if (notifier_ == nullptr) {
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtDeadlineTimer::OnReadable);
  }
  notifier_->setEnabled(true);
}

void QtDeadlineTimer::OnReadable() {
  // A copy: the call may arm again or cancel.
  const std::function<void()> readable = readable_;
  if (readable) {
    readable();
  }
}

void QtDeadlineTimer::OnExpired() {
  // Disabled before the callback runs, because the callback may arm again and that must leave the
  // notifier enabled.
  if (notifier_ != nullptr) {
    notifier_->setEnabled(false);
  }
  const std::function<void()> expired = expired_;
  if (expired) {
    expired();
  }
}

}  // namespace kzd

// StallMeter: the longest spell the GUI thread spent away from its event loop.
//
// The thread's event dispatcher says when it wakes and when it is about to sleep again; the
// time between the two is work the thread did in one go, during which nothing repaints and no
// input is answered. Nested loops (a modal dialog's exec) report through the same dispatcher,
// so waiting in one counts as waiting in the event loop.
#pragma once

#include <QObject>
#include <chrono>

namespace kzd {

class StallMeter : public QObject {
  Q_OBJECT

 public:
  explicit StallMeter(QObject* parent = nullptr);

  // Forgets what was measured so far.
  void Reset();
  // The longest spell since construction or the latest Reset.
  std::chrono::microseconds Longest() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Awake();
  void AboutToBlock();

  Clock::time_point awakeAt_{};
  bool awake_ = false;
  Clock::duration longest_{};
};

}  // namespace kzd

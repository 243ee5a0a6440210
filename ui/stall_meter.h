// StallMeter: the longest spell the GUI thread spent away from its event loop.
//
// A precise timer ticks every millisecond; while the thread is busy in one call (a wait that
// blocks, a long computation) no tick can run, so the longest gap between two ticks, less the
// period, is the longest spell in which nothing repainted and no input was answered. Nested
// loops (a modal dialog's exec) deliver the ticks too, so waiting in one counts as waiting in
// the event loop.
#pragma once

#include <QObject>
#include <QTimer>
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
  void Tick();

  QTimer ticks_;
  Clock::time_point lastTick_;
  Clock::duration longest_{};
};

}  // namespace kzd

// StallMeter: the longest spell the GUI thread spent away from its event loop.
//
// A precise timer ticks every millisecond; while the thread is busy in one call (a wait that
// blocks, a long computation) no tick can run, so the longest gap between two ticks, less the
// period, is the longest spell in which nothing repainted and no input was answered. Nested
// loops (a modal dialog's exec) deliver the ticks too, so waiting in one counts as waiting in
// the event loop.
//
// Time the thread was ready to run but the machine gave its processors to other work (a loaded
// build machine, a parallel test) is not the program's doing: where the kernel reports it
// (/proc/thread-self/schedstat), it is taken out of each gap. A blocking wait sleeps, so it
// still counts in full.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace kzd {

class StallMeter : public QObject {
  Q_OBJECT

 public:
  explicit StallMeter(QObject* parent = nullptr);
  ~StallMeter() override;
  StallMeter(const StallMeter&) = delete;
  StallMeter& operator=(const StallMeter&) = delete;

  // Forgets what was measured so far.
  void Reset();
  // The longest spell since construction or the latest Reset.
  std::chrono::microseconds Longest() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Tick();
  // The thread's total time spent waiting for a processor; zero where the kernel does not say.
  std::chrono::nanoseconds RunQueueWait() const;

  QTimer ticks_;
  int schedstat_ = -1;  // this thread's /proc/thread-self/schedstat, kept open
  Clock::time_point lastTick_;
  std::chrono::nanoseconds lastRunQueueWait_{};
  Clock::duration longest_{};
};

}  // namespace kzd

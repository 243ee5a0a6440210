// PollLoop: the deadline timer of hosts without an event loop of their own (kzd01ctl, tests).
//
// The host's thread waits in poll() on the armed descriptor until input arrives, the deadline
// passes or the host's own next time comes, and then calls what is due.
#pragma once

#include <chrono>
#include <functional>

#include "deadline_timer.h"

namespace kzd {

class PollLoop final : public DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override;
  void Cancel() override { armed_ = false; }
  bool Armed() const { return armed_; }

  // Waits until input arrives on the armed descriptor, the deadline passes or `until`,
  // whichever is first, and calls `readable` or `expired` for the first two. Without anything
  // armed it only waits for `until`.
  void RunOnce(Clock::time_point until);
  // Runs until nothing is armed or `stop` says so.
  void Run();
  // Input on `descriptor` ends any wait at once without calling anything, and Run then ends
  // when `stop` says so: how a caught signal reaches a thread that waits here.
  void StopOn(int descriptor, std::function<bool()> stop);

 private:
  bool armed_ = false;
  Clock::time_point due_{};
  int descriptor_ = -1;
  int stopDescriptor_ = -1;
  std::function<bool()> stop_;
  std::function<void()> readable_;
  std::function<void()> expired_;
};

}  // namespace kzd

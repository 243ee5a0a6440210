// PollLoop: the deadline timer of hosts without an event loop of their own (kzd01ctl, tests).
//
// The host's thread waits in poll() on the armed descriptors until input arrives, a deadline
// passes or the host's own next time comes, and then calls what is due. The loop itself is one
// deadline timer; AddTimer gives further ones that wait side by side on the same poll(), as
// when many units are set at once, and Watch keeps a descriptor watched for as long as the
// loop runs (the demultiplexer of the shared socket).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "deadline_timer.h"

namespace kzd {

class PollLoop final : public DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;

  PollLoop();
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override;
  void Cancel() override;
  // True when this timer or any added one is armed.
  bool Armed() const;

  // A further deadline timer served by this loop's RunOnce; it must end before the loop.
  std::unique_ptr<DeadlineTimer> AddTimer();
  // Calls `readable` whenever `descriptor` has input, before the timers' calls; -1 ends it.
  void Watch(int descriptor, std::function<void()> readable);

  // Waits until input arrives on an armed descriptor, a deadline passes or `until`,
  // whichever is first, and calls `readable` or `expired` of the timers concerned. Without
  // anything armed it only waits for `until`.
  void RunOnce(Clock::time_point until);
  // Runs until nothing is armed or `stop` says so.
  void Run();
  // Input on `descriptor` ends any wait at once without calling anything, and Run then ends
  // when `stop` says so: how a caught signal reaches a thread that waits here.
  void StopOn(int descriptor, std::function<bool()> stop);

 private:
  class Added;
  struct Slot {
    bool armed = false;
    unsigned arming = 0;  // tells a later arming from the one a poll() result is for
    Clock::time_point due{};
    int descriptor = -1;
    std::function<void()> readable;
    std::function<void()> expired;
  };
  void ArmSlot(int id, long microseconds, int descriptor, std::function<void()> readable,
               std::function<void()> expired);
  void CancelSlot(int id);

  std::map<int, Slot> slots_;  // 0 is the loop's own timer
  int nextSlot_ = 1;
  int watched_ = -1;
  std::function<void()> watch_;
  int stopDescriptor_ = -1;
  std::function<bool()> stop_;
};

}  // namespace kzd

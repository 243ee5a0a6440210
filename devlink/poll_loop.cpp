#include "poll_loop.h"

#include <poll.h>

#include <cerrno>
#include <thread>

namespace kzd {

void PollLoop::Arm(long microseconds, int descriptor, std::function<void()> readable,
                   std::function<void()> expired) {
  armed_ = true;
  due_ = Clock::now() + std::chrono::microseconds(microseconds);
  descriptor_ = descriptor;
  readable_ = std::move(readable);
  expired_ = std::move(expired);
}

void PollLoop::RunOnce(Clock::time_point until) {
  if (!armed_) {
    std::this_thread::sleep_until(until);
    return;
  }
  const Clock::time_point limit = std::min(until, due_);
  const auto left = std::max(Clock::duration::zero(), limit - Clock::now());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd entry{descriptor_, POLLIN, 0};
  const int ready = ppoll(&entry, descriptor_ >= 0 ? 1 : 0, &wait, nullptr);
  if (ready < 0 && errno != EINTR) {
    // A descriptor that cannot be watched leaves only the deadline.
    descriptor_ = -1;
    return;
  }
  // Copies: the call may arm again and replace them.
  if (ready > 0) {
    const std::function<void()> readable = readable_;
    readable();
  } else if (armed_ && Clock::now() >= due_) {
    armed_ = false;
    const std::function<void()> expired = expired_;
    expired();
  }
}

void PollLoop::Run() {
  while (armed_) {
    RunOnce(Clock::time_point::max());
  }
}

}  // namespace kzd

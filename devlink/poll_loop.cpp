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

void PollLoop::StopOn(int descriptor, std::function<bool()> stop) {
  stopDescriptor_ = descriptor;
  stop_ = std::move(stop);
}

void PollLoop::RunOnce(Clock::time_point until) {
  if (!armed_ && stopDescriptor_ < 0) {
    std::this_thread::sleep_until(until);
    return;
  }
  const Clock::time_point limit = armed_ ? std::min(until, due_) : until;
  const auto left = std::max(Clock::duration::zero(), limit - Clock::now());
  // Far deadlines are capped: ppoll takes a timespec, and a wait ends early harmlessly.
  const auto ns = std::min<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(), 3600LL * 1000000000);
  const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd entries[] = {{armed_ ? descriptor_ : -1, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
  const int ready = ppoll(entries, 2, &wait, nullptr);
  if (ready < 0 && errno != EINTR) {
    // A descriptor that cannot be watched leaves only the deadline.
    descriptor_ = -1;
    return;
  }
  if (entries[1].revents != 0) {
    return;  // the stop descriptor: the caller decides what follows
  }
  // Copies: the call may arm again and replace them.
  if (ready > 0 && entries[0].revents != 0) {
    const std::function<void()> readable = readable_;
    readable();
  } else if (armed_ && Clock::now() >= due_) {
    armed_ = false;
    const std::function<void()> expired = expired_;
    expired();
  }
}

void PollLoop::Run() {
  while (armed_ && !(stop_ && stop_())) {
    RunOnce(Clock::time_point::max());
  }
}

}  // namespace kzd

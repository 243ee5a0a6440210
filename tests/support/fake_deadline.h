// Deadline timers for tests of the link's waits.
//
// ManualDeadline records every arming and fires only when the test says so: input arrived, or
// the time is up. Tests of the waiting itself drive it step by step.
#pragma once

#include <functional>
#include <vector>

#include "deadline_timer.h"

namespace kzd::test {

class ManualDeadline final : public DeadlineTimer {
 public:
  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override {
    armings.push_back(microseconds);
    descriptor_ = descriptor;
    readable_ = std::move(readable);
    expired_ = std::move(expired);
    armed_ = true;
  }
  void Cancel() override { armed_ = false; }

  bool Armed() const { return armed_; }
  int Descriptor() const { return descriptor_; }
  // Input arrived on the watched descriptor.
  void Arrive() {
    if (armed_) {
      const auto readable = readable_;
      readable();
    }
  }
  // The armed time is up.
  void Expire() {
    if (armed_) {
      armed_ = false;
      const auto expired = expired_;
      expired();
    }
  }

  // The wait of every arming, in microseconds.
  std::vector<long> armings;

 private:
  bool armed_ = false;
  int descriptor_ = -1;
  std::function<void()> readable_;
  std::function<void()> expired_;
};

}  // namespace kzd::test

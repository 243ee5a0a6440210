// A deadline timer for tests of the link's waits, recording every arming.
//
// Alone it fires only when the test says so: input arrived (Arrive), or the time is up
// (Expire); tests of the waiting itself drive it step by step. On a timeline
// (simulated_timeline.h) it also expires when the armed time has passed there and is told of
// input whenever the watched descriptor of the simulation is readable, as a host's timer is.
#pragma once

#include <functional>
#include <vector>

#include "deadline_timer.h"
#include "simulated_timeline.h"

namespace kzd::test {

class FakeDeadline final : public DeadlineTimer {
 public:
  FakeDeadline() = default;
  // `timeline` must outlive it.
  explicit FakeDeadline(SimulatedTimeline& timeline) : timeline_(&timeline) {}
  ~FakeDeadline() override { Cancel(); }
  FakeDeadline(const FakeDeadline&) = delete;
  FakeDeadline& operator=(const FakeDeadline&) = delete;

  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override {
    Cancel();
    armings.push_back(microseconds);
    descriptor_ = descriptor;
    readable_ = std::move(readable);
    expired_ = std::move(expired);
    armed_ = true;
    if (timeline_ != nullptr) {
      expiry_ = timeline_->After(microseconds, [this] { Expire(); });
      if (descriptor >= 0) {
        watch_ = timeline_->Watch(descriptor, [this] { Arrive(); });
      }
    }
  }
  void Cancel() override {
    armed_ = false;
    if (timeline_ != nullptr) {
      timeline_->Cancel(expiry_);
      timeline_->Unwatch(watch_);
    }
  }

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
      Cancel();
      const auto expired = expired_;
      expired();
    }
  }

  // The wait of every arming, in microseconds.
  std::vector<long> armings;

 private:
  SimulatedTimeline* timeline_ = nullptr;
  SimulatedTimeline::Handle expiry_ = -1;
  SimulatedTimeline::Handle watch_ = -1;
  bool armed_ = false;
  int descriptor_ = -1;
  std::function<void()> readable_;
  std::function<void()> expired_;
};

}  // namespace kzd::test

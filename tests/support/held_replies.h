// Replies held back, for GUI tests that act while a window waits.
//
// HeldReplies stands between a window's link and its endpoint, and gives the link its reply
// deadline. Unheld it passes everything on, and the deadline is the window's own QtDeadlineTimer.
// Held, the link finds nothing waiting and its wait is kept: neither a reply nor the time ends
// it, however long the test acts. Released, the kept wait is armed as it was asked for and ends
// as it would have, with the replies that have arrived meanwhile.
#pragma once

#include <functional>
#include <optional>

#include "frame_endpoint.h"
#include "qt_deadline_timer.h"
#include "wire_format.h"

namespace kzd::test {

class HeldReplies final : public FrameEndpoint, public DeadlineTimer {
 public:
  explicit HeldReplies(FrameEndpoint& inner) : inner_(inner) {}

  void Hold() { holding_ = true; }
  // A wait is kept.
  bool Keeping() const { return kept_.has_value(); }
  void Release() {
    holding_ = false;
    if (kept_) {
      Arming arming = std::move(*kept_);
      kept_.reset();
      deadline_.Arm(arming.microseconds, arming.descriptor, std::move(arming.readable),
                    std::move(arming.expired));
    }
  }

  // The link's deadline.
  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override {
    if (!holding_) {
      deadline_.Arm(microseconds, descriptor, std::move(readable), std::move(expired));
      return;
    }
    kept_ = Arming{microseconds, descriptor, std::move(readable), std::move(expired)};
  }
  void Cancel() override {
    kept_.reset();
    deadline_.Cancel();
  }

  // The link's endpoint.
  int SendFrame(std::uint8_t* frame, std::uint8_t length) override {
    return inner_.SendFrame(frame, length);
  }
  int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) override {
    return inner_.SendFrameAgain(frame, length);
  }
  void SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) override {
    inner_.SetSendAdapter(adapterIndex, addressNetOrder);
  }
  int ArrivalAdapter() const override { return inner_.ArrivalAdapter(); }
  int TakeFrame(std::uint8_t* target, long waitUs) override {
    return holding_ ? kResultTimeout : inner_.TakeFrame(target, waitUs);
  }
  void FlushInput() override { inner_.FlushInput(); }
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override {
    return inner_.SetDestination(mode, addressNetOrder);
  }
  int ReadableDescriptor() const override { return inner_.ReadableDescriptor(); }

 private:
  struct Arming {
    long microseconds;
    int descriptor;
    std::function<void()> readable;
    std::function<void()> expired;
  };

  FrameEndpoint& inner_;
  QtDeadlineTimer deadline_;
  bool holding_ = false;
  std::optional<Arming> kept_;
};

}  // namespace kzd::test

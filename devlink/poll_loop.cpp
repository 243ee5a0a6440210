/*
 * Runs deadline timers, one watched descriptor and a stop descriptor on the calling thread with
 * ppoll. Each timer is a slot in slots_: slot 0 belongs to the loop itself and AddTimer hands out
 * more. Arming stores a due time and two callbacks; RunOnce waits for the earliest due time or a
 * readable descriptor and makes the calls, and Run repeats that while a timer is armed. Callbacks
 * may arm, cancel or destroy timers, so RunOnce looks each slot up again before using it.
 */
#include "poll_loop.h"

#include <poll.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace kzd {

// A handle on one slot; destroying it erases the slot, so the loop must outlive it.
class PollLoop::Added final : public DeadlineTimer {
 public:
  Added(PollLoop& loop, int id) : loop_(loop), id_(id) {}
  ~Added() override { loop_.slots_.erase(id_); }
  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override {
    loop_.ArmSlot(id_, microseconds, descriptor, std::move(readable), std::move(expired));
  }
  void Cancel() override { loop_.CancelSlot(id_); }

 private:
  PollLoop& loop_;
  int id_;
};

PollLoop::PollLoop() {
  slots_[0] = {};
}

PollLoop::~PollLoop() = default;

void PollLoop::Arm(long microseconds, int descriptor, std::function<void()> readable,
                   std::function<void()> expired) {
  ArmSlot(0, microseconds, descriptor, std::move(readable), std::move(expired));
}

void PollLoop::Cancel() {
  CancelSlot(0);
}

void PollLoop::ArmSlot(int id, long microseconds, int descriptor, std::function<void()> readable,
                       std::function<void()> expired) {
  Slot& slot = slots_[id];
  slot.armed = true;
  // The new count lets a pass of RunOnce already under way see that its event belongs to an
  // earlier arming.
  ++slot.arming;
  slot.due = Clock::now() + std::chrono::microseconds(microseconds);
  slot.descriptor = descriptor;
  slot.readable = std::move(readable);
  slot.expired = std::move(expired);
}

void PollLoop::CancelSlot(int id) {
  const auto found = slots_.find(id);
  if (found != slots_.end()) {
    found->second.armed = false;
  }
}

bool PollLoop::Armed() const {
  for (const auto& [id, slot] : slots_) {
    if (slot.armed) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<DeadlineTimer> PollLoop::AddTimer() {
  const int id = nextSlot_++;
  slots_[id] = {};
  return std::make_unique<Added>(*this, id);
}

void PollLoop::Watch(int descriptor, std::function<void()> readable) {
  watched_ = descriptor;
  watch_ = std::move(readable);
}

void PollLoop::StopOn(int descriptor, std::function<bool()> stop) {
  stopDescriptor_ = descriptor;
  stop_ = std::move(stop);
}

void PollLoop::RunOnce(Clock::time_point until) {
  const bool armed = Armed();
  if (!armed && stopDescriptor_ < 0 && watched_ < 0) {
    std::this_thread::sleep_until(until);
    return;
  }
  // What this poll() waits for: each armed timer with the arming it is for.
  struct Waiting {
    int id;
    unsigned arming;
  };
  std::vector<Waiting> waiting;
  // Entries 0 and 1 are fixed, so waiting[i] belongs to entries[i + 2]. ppoll ignores negative
  // descriptors, so unset ones do no harm.
  std::vector<pollfd> entries = {{stopDescriptor_, POLLIN, 0}, {watched_, POLLIN, 0}};
  Clock::time_point limit = until;
  for (const auto& [id, slot] : slots_) {
    if (slot.armed) {
      waiting.push_back({id, slot.arming});
      entries.push_back({slot.descriptor, POLLIN, 0});
      limit = std::min(limit, slot.due);
    }
  }
  // An overdue timer gives a wait of zero, not a negative one.
  const auto left = std::max(Clock::duration::zero(), limit - Clock::now());
  // Far deadlines are capped: ppoll takes a timespec, and a wait ends early harmlessly.
  const auto ns = std::min<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(left).count(), 3600LL * 1000000000);
  const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  const int ready = ppoll(entries.data(), entries.size(), &wait, nullptr);
  // After an interrupted wait ready is -1, so the descriptor branches below are passed over and
  // only due timers run.
  if (ready < 0 && errno != EINTR) {
    // A descriptor that cannot be watched leaves only the deadline.
    for (const Waiting& entry : waiting) {
      slots_[entry.id].descriptor = -1;
    }
    return;
  }
  if (entries[0].revents != 0) {
    return;  // the stop descriptor: the caller decides what follows
  }
  if (ready > 0 && entries[1].revents != 0 && watch_) {
    // Copied because the call may replace watch_ through Watch while it is running.
    const std::function<void()> watch = watch_;
    watch();
  }
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    // An earlier call may have armed it anew, cancelled it or ended its timer.
    const auto found = slots_.find(waiting[i].id);
    if (found == slots_.end() || !found->second.armed ||
        found->second.arming != waiting[i].arming) {
      continue;
    }
    Slot& slot = found->second;
    // Copies: the call may arm again and replace them.
    if (ready > 0 && entries[i + 2].revents != 0) {
      const std::function<void()> readable = slot.readable;
      // The slot stays armed, so it keeps reporting until the callback cancels it. Data wins over
      // a deadline that is due in the same pass.
      readable();
    } else if (now >= slot.due) {
      // Disarmed before the call, so that an Arm made inside the callback is not undone.
      slot.armed = false;
      const std::function<void()> expired = slot.expired;
      expired();
    }
  }
}

void PollLoop::Run() {
  // A watched descriptor alone does not keep the loop running; the stop condition is asked before
  // each pass.
  while (Armed() && !(stop_ && stop_())) {
    RunOnce(Clock::time_point::max());
  }
}

}  // namespace kzd

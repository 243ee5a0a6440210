// One simulated clock for a test's step timers, reply deadlines and arriving datagrams.
//
// Timers are events at a due time in microseconds; a datagram on its way is a descriptor that
// turns readable at its due time. Stepping moves the clock to the next due time and serves
// what is due there the way a host loop does: watched descriptors with input get their
// `readable` call, then the earliest timer fires. Nothing waits for wall time, so the order of
// a step, a reply and a deadline is exact and the same on every run.
#pragma once

#include <functional>
#include <map>
#include <set>

namespace kzd::test {

class SimulatedTimeline {
 public:
  using Handle = long long;

  // Which is served first when input and a timer fall due at the same time.
  enum class Tie {
    // As kzd01ctl's poll loop: a descriptor found readable is served, its timer is not fired.
    kInputFirst,
    // As an event loop may do on a loaded machine: the timer is seen before the descriptor.
    kTimersFirst,
    // As one pass of kzd01ctl's poll loop: each watcher whose descriptor is readable is called
    // once, then the earliest timer due fires. Input left unread is served again at the next
    // step, at the same time, so a watcher that holds its input back until a timer has fired
    // does not hold the clock.
    kOnePassEach,
  };

  long long NowUs() const { return now_; }

  // Calls `call` once at `atUs` (at once on the next step when that is past). Events due at
  // the same time fire in the order they were scheduled.
  Handle At(long long atUs, std::function<void()> call);
  Handle After(long long us, std::function<void()> call) { return At(now_ + us, std::move(call)); }
  void Cancel(Handle event) { events_.erase(event); }

  // A descriptor of the simulation, readable while `hasInput` says so. Its owner announces
  // with WakeAt when input will arrive, so that stepping stops there. Watched descriptors
  // that are not the simulation's are real ones (an eventfd that a simulated arrival fills),
  // looked at without waiting.
  int NewDescriptor(std::function<bool()> hasInput);
  void WakeAt(long long atUs) { wakes_.insert(atUs); }
  // The descriptor's owner is gone: it has no input any more.
  void CloseDescriptor(int descriptor) { descriptors_.erase(descriptor); }
  // Calls `readable` whenever `descriptor` has input, until the watch is ended.
  Handle Watch(int descriptor, std::function<void()> readable);
  void Unwatch(Handle watch) { watches_.erase(watch); }

  // Moves the clock to the next due time and serves it: input, then the earliest timer due
  // there (or the other way round, by `tie`). False when nothing is due any more.
  bool Step();
  // Steps until nothing is due or `maxSteps` steps ran; the number of steps.
  int Run(int maxSteps = 1000000);
  // Steps until `done` says so; false when it stopped because nothing was due.
  bool RunUntil(const std::function<bool()>& done);
  // Steps through everything due by `atUs`, then moves the clock there.
  void RunTo(long long atUs);

  Tie tie = Tie::kInputFirst;

 private:
  struct Event {
    long long at;
    std::function<void()> call;
  };
  struct Watching {
    int descriptor;
    std::function<void()> readable;
  };

  // The earliest event (the earliest scheduled on a tie), or events_.end().
  std::map<Handle, Event>::iterator Earliest();
  // Fires the earliest event when it is due now.
  void FireDue();
  // Calls the watchers of readable descriptors until none has input left.
  void ServeInput();
  // Calls each watcher whose descriptor is readable once.
  void ServeEachOnce();
  bool AnyInput() const;
  bool HasInput(int descriptor) const;

  long long now_ = 0;
  Handle next_ = 0;
  int nextDescriptor_ = 0;
  std::map<Handle, Event> events_;
  std::set<long long> wakes_;
  std::map<int, std::function<bool()>> descriptors_;
  std::map<Handle, Watching> watches_;
};

}  // namespace kzd::test

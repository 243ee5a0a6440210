// A step timer on a simulated clock: runs a whole sequence in microseconds while recording
// every arming and every tick, so tests can assert the exact timer ids, periods and times.
// It keeps a timeline of its own, or shares one with the reply deadlines and the datagrams of
// a test (simulated_timeline.h), so that steps, replies and deadlines fall in one order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "simulated_timeline.h"
#include "step_timer.h"

namespace kzd::test {

class FakeClock final : public StepTimer {
 public:
  struct Arming {
    long long at;  // ms on the simulated clock when it was armed
    int id;
    int milliseconds;
    friend bool operator==(const Arming&, const Arming&) = default;
  };
  struct Tick {
    long long at;
    int id;
  };

  // On a timeline of its own; Step and Run say what a tick calls.
  FakeClock();
  // On `timeline`, which must outlive it; every tick calls `fire` (or what Step or Run give).
  explicit FakeClock(SimulatedTimeline& timeline, std::function<void(int id)> fire = {});
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Arm(int id, int milliseconds) override;

  // Steps the timeline until one of this clock's timers (the earlier armed one on a tie) has
  // fired through `fire`; what else is due on a shared timeline meanwhile (a reply, a
  // deadline) is served on the way. False when the timeline ran out first.
  bool Step(const std::function<void(int id)>& fire);
  // Steps until the timeline runs out; stops after `maxTicks` ticks to end a sequence that
  // never would. Returns the number of ticks run.
  int Run(const std::function<void(int id)>& fire, int maxTicks = 1000000);

  long long Now() const { return timeline_.NowUs() / 1000; }
  bool Idle() const { return armed_.empty(); }
  // How often timer `id` fired.
  int TickCount(int id) const;

  std::vector<Arming> armings;
  std::vector<Tick> ticks;

 private:
  void Fire(int id);

  std::unique_ptr<SimulatedTimeline> own_;
  SimulatedTimeline& timeline_;
  std::function<void(int id)> fire_;
  std::map<int, SimulatedTimeline::Handle> armed_;
};

}  // namespace kzd::test

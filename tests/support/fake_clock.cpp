/*
 * Turns armings into timeline events, one pending per timer id. Firing goes through Fire, which
 * logs the tick before calling the callback; Step and Run advance the timeline and recognise this
 * clock's ticks by that log growing.
 */
#include "fake_clock.h"

#include <algorithm>

namespace kzd::test {

FakeClock::FakeClock() : own_(std::make_unique<SimulatedTimeline>()), timeline_(*own_) {}

FakeClock::FakeClock(SimulatedTimeline& timeline, std::function<void(int id)> fire)
    : timeline_(timeline), fire_(std::move(fire)) {}

FakeClock::~FakeClock() {
  // The pending events capture `this`, so on a shared timeline they would otherwise call a
  // destroyed clock.
  for (const auto& [id, event] : armed_) {
    timeline_.Cancel(event);
  }
}

void FakeClock::Arm(int id, int milliseconds) {
  armings.push_back({Now(), id, milliseconds});
  if (const auto armed = armed_.find(id); armed != armed_.end()) {
    timeline_.Cancel(armed->second);
  }
  // The timeline counts microseconds: 20 ms becomes 20000. The long long factor keeps long waits
  // from overflowing int.
  armed_[id] = timeline_.After(milliseconds * 1000LL, [this, id] { Fire(id); });
}

void FakeClock::Fire(int id) {
  // One-shot: the timer is gone before its step runs, so the step may arm it again.
  armed_.erase(id);
  ticks.push_back({Now(), id});
  if (fire_) {
    fire_(id);
  }
}

bool FakeClock::Step(const std::function<void(int id)>& fire) {
  // Stays set after Step returns, replacing the constructor's callback.
  fire_ = fire;
  const std::size_t before = ticks.size();
  while (ticks.size() == before && timeline_.Step()) {
  }
  return ticks.size() != before;
}

int FakeClock::Run(const std::function<void(int id)>& fire, int maxTicks) {
  int count = 0;
  while (count < maxTicks && Step(fire)) {
    ++count;
  }
  return count;
}

int FakeClock::TickCount(int id) const {
  return static_cast<int>(
      std::count_if(ticks.begin(), ticks.end(), [id](const Tick& t) { return t.id == id; }));
}

}  // namespace kzd::test

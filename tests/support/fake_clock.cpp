#include "fake_clock.h"

#include <algorithm>

namespace kzd::test {

void FakeClock::Arm(int id, int milliseconds) {
  armings.push_back({now_, id, milliseconds});
  armed_[id] = {now_ + milliseconds, order_++};
}

bool FakeClock::Step(const std::function<void(int id)>& fire) {
  if (armed_.empty()) {
    return false;
  }
  const auto next =
      std::min_element(armed_.begin(), armed_.end(), [](const auto& a, const auto& b) {
        return a.second.at != b.second.at ? a.second.at < b.second.at
                                          : a.second.order < b.second.order;
      });
  const int id = next->first;
  now_ = next->second.at;
  // One-shot: the timer is gone before its step runs, so the step may arm it again.
  armed_.erase(next);
  ticks.push_back({now_, id});
  fire(id);
  return true;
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

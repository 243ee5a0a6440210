// A step timer on a simulated clock: runs a whole sequence in microseconds while recording
// every arming and every tick, so tests can assert the exact timer ids, periods and times.
#pragma once

#include <functional>
#include <map>
#include <vector>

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

  void Arm(int id, int milliseconds) override;

  // Fires the earliest armed timer (the earlier armed one on a tie) through `fire` after
  // moving the clock to its time. False when nothing is armed.
  bool Step(const std::function<void(int id)>& fire);
  // Steps until nothing is armed; stops after `maxTicks` ticks to end a sequence that never
  // would. Returns the number of ticks run.
  int Run(const std::function<void(int id)>& fire, int maxTicks = 1000000);

  long long Now() const { return now_; }
  bool Idle() const { return armed_.empty(); }
  // How often timer `id` fired.
  int TickCount(int id) const;

  std::vector<Arming> armings;
  std::vector<Tick> ticks;

 private:
  struct Due {
    long long at;
    long long order;
  };
  std::map<int, Due> armed_;
  long long now_ = 0;
  long long order_ = 0;
};

}  // namespace kzd::test

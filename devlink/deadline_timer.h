// How the core waits without blocking: a deadline, and a descriptor to watch until it.
//
// A reply wait or an address probe that finds nothing waiting arms the host's deadline timer
// and returns. The host calls `readable` whenever the descriptor has input and `expired` once
// the time is up; whichever settles the wait cancels the other. The GUI implements this with a
// precise single-shot QTimer and a QSocketNotifier, kzd01ctl with poll() in its loop, and tests
// with fakes that expire at once or when told.
#pragma once

#include <functional>

namespace kzd {

class DeadlineTimer {
 public:
  virtual ~DeadlineTimer() = default;
  // Calls `expired` once, `microseconds` from now; until then calls `readable` whenever
  // `descriptor` (when not -1) is readable. Arming again replaces what was armed. The host may
  // call `expired` from inside Arm when the time is already up.
  virtual void Arm(long microseconds, int descriptor, std::function<void()> readable,
                   std::function<void()> expired) = 0;
  // Nothing armed is called any more.
  virtual void Cancel() = 0;
};

}  // namespace kzd

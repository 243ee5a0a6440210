// The one-shot timers that drive a sequence.
//
// A sequence arms the next step with Arm(id, ms); when the time is up the host calls the
// sequence's OnTimer(id). Only one step is armed at a time. The Qt dialogs implement this with
// QTimer, the command line with a small loop, and tests with a fake clock.
#pragma once

namespace kzd {

class StepTimer {
 public:
  virtual ~StepTimer() = default;
  // Arms timer `id` to fire once after `milliseconds`; arming an id again restarts it.
  virtual void Arm(int id, int milliseconds) = 0;
};

}  // namespace kzd

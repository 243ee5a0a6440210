// Ctrl+C (SIGINT) and SIGTERM for kzd01ctl: the handler only notes the signal and wakes the
// step timer through a pipe; the verbs notice it between steps, say what was going on and end
// through their normal returns, so the socket and everything else are closed as usual.
#pragma once

#include <chrono>

#include "poll_loop.h"

namespace kzd::cli {

// Installs the handlers. Before this, the signals end the program the default way.
void CatchInterrupts();

// The signal that asked kzd01ctl to stop, or 0.
int InterruptSignal();

// 128 + the signal, as a shell reports a program the signal ended: 130 after SIGINT, 143
// after SIGTERM. Scripts that test for 130 (or for any status above 128) read it as the
// interruption it is, and a supervisor's SIGTERM stays apart from the operator's Ctrl+C.
int InterruptedExitStatus();

// Makes a caught signal end the loop's waits at once (PollLoop::Run returns).
void StopOnInterrupt(PollLoop& waits);

// Sleeps until `deadline` or until a caught signal arrives, whichever is first. True when a
// signal has arrived (now or before).
bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline);

}  // namespace kzd::cli

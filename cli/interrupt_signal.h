// Ctrl+C (SIGINT) and SIGTERM for kzd01ctl: the handler only notes the signal and wakes the
// step timer through a pipe; the verbs notice it between steps, say what was going on and end
// through their normal returns, so the socket and everything else are closed as usual. Then
// main() ends the program by the signal itself (EndByCaughtSignal).
#pragma once

#include <chrono>

#include "poll_loop.h"

namespace kzd::cli {

// Installs the handlers. Before this, the signals end the program the default way. Calling it
// again keeps the wake-up pipe it made the first time.
void CatchInterrupts();

// The signal that asked kzd01ctl to stop, or 0.
int InterruptSignal();

// 128 + the signal, as a shell reports a program the signal ended: 130 after SIGINT, 143
// after SIGTERM. The status the verbs return once a signal stopped them; in the end the
// program is ended by the signal itself, and a shell's $? reads the same number.
int InterruptedExitStatus();

// Once everything is closed: when a signal was caught, flushes the output, restores the
// signal's default action and raises it again, so kzd01ctl ends killed by that signal. Whoever
// waits for it sees how it ended: a shell stops its loop on a Ctrl+C only when the program
// died of SIGINT (a program that exits 130 is taken to have handled the signal and the loop
// goes on), and a supervisor sees its SIGTERM took effect. Returns only when no signal was
// caught.
void EndByCaughtSignal();

// Makes a caught signal end the loop's waits at once (PollLoop::Run returns).
void StopOnInterrupt(PollLoop& waits);

// Sleeps until `deadline` or until a caught signal arrives, whichever is first. True when a
// signal has arrived (now or before).
bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline);

}  // namespace kzd::cli

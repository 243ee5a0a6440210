#include "interrupt_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "exit_codes.h"

namespace kzd::cli {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
// The handler writes one byte here so a sleeping step timer wakes at once.
int wakeRead = -1;
int wakeWrite = -1;

void OnSignal(int signal) {
  const int savedErrno = errno;
  caughtSignal = signal;
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!write(wakeWrite, &byte, 1);  // a full pipe already wakes the reader
  }
  errno = savedErrno;
}

}  // namespace

void CatchInterrupts() {
  // One pipe for the process: a process that runs the command line again (the bench's soak)
  // installs the handlers again, and a pipe a time would pile up.
  int fds[2];
  if (wakeRead < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Reads and writes carry on; waits in poll return early and are resumed by their loops.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() {
  return caughtSignal;
}

int InterruptedExitStatus() {
  return caughtSignal == SIGTERM ? kExitTerminated : kExitInterrupted;
}

void EndByCaughtSignal() {
  const int signal = caughtSignal;
  if (signal == 0) {
    return;
  }
  // Dying by a signal skips the flushing exit() would do.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  raise(signal);
}

void StopOnInterrupt(PollLoop& waits) {
  waits.StopOn(wakeRead, [] { return caughtSignal != 0; });
}

bool SleepUnlessInterrupted(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  while (caughtSignal == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    // Without the pipe (handlers not installed) the descriptor is -1 and this is a plain sleep.
    pollfd entry{wakeRead, POLLIN, 0};
    const timespec limit{static_cast<time_t>(left.count() / 1000000000),
                         static_cast<long>(left.count() % 1000000000)};
    (void)ppoll(&entry, 1, &limit, nullptr);
  }
  return caughtSignal != 0;
}

}  // namespace kzd::cli

// SingleInstanceLock: at most one running copy of the tool per executable name and user
// session. The lock is an flock on "<name>.lock" in $XDG_RUNTIME_DIR (or a per-user file in
// /tmp without one); the kernel frees it when the process ends, however it ends. A copy of the
// executable under another name takes another lock and runs beside it.
//
// A copy that finds the lock taken asks the running one to come to the front: it connects to
// the running copy's socket beside the lock and sends kRaiseRequest (RaiseServer listens).
#pragma once

#include <string>

namespace kzd {

// What a later copy sends the running one: one short line.
inline constexpr char kRaiseRequest[] = "raise\n";

class SingleInstanceLock {
 public:
  enum class Result {
    kAcquired,
    kAlreadyRunning,
    // The lock file could not be made; the tool runs rather than refusing for that.
    kUnavailable,
  };

  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  Result Acquire(const std::string& name);

  // Where the lock of `name` lives.
  static std::string LockPath(const std::string& name);
  // The running executable's file name, the name the lock is taken under.
  static std::string ExecutableName(const char* argv0);

  // Where the running copy of `name` hears a later copy: "<name>.raise" in $XDG_RUNTIME_DIR, or
  // without it in /tmp/<name>-<uid>/ (made here, mode 0700). Empty when that folder is not
  // private to the user (another owner, a symbolic link, any access for group or others): the
  // request is then neither heard nor sent.
  static std::string RaiseSocketPath(const std::string& name);
  // Sends kRaiseRequest to the running copy of `name`; false when none listens. Never waits.
  static bool AskRunningCopyToRaise(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace kzd

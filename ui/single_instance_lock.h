// SingleInstanceLock: at most one running copy of the tool per executable name and user
// session. The lock is an flock on "<name>.lock" in $XDG_RUNTIME_DIR (or a per-user file in
// /tmp without one); the kernel frees it when the process ends, however it ends. A copy of the
// executable under another name takes another lock and runs beside it.
#pragma once

#include <string>

namespace kzd {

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

 private:
  int fd_ = -1;
};

}  // namespace kzd

#include "single_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace kzd {

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

std::string SingleInstanceLock::LockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/" + name + ".lock";
  }
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

std::string SingleInstanceLock::ExecutableName(const char* argv0) {
  // The real file, as a copy under another name is a different program for this rule.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !self.filename().empty()) {
    return self.filename().string();
  }
  const std::filesystem::path given(argv0 == nullptr ? "" : argv0);
  return given.filename().empty() ? std::string("kzd01-setting-tool") : given.filename().string();
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::string& name) {
  if (fd_ >= 0) {
    return Result::kAcquired;
  }
  // O_NOFOLLOW: a planted symbolic link must not make us create or lock another file.
  const int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Result::kUnavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Result::kAlreadyRunning : Result::kUnavailable;
  }
  fd_ = fd;
  return Result::kAcquired;
}

}  // namespace kzd

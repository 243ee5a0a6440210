#include "single_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

namespace {

// A real folder of this user's that nobody else may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string SingleInstanceLock::RaiseSocketPath(const std::string& name) {
  std::string folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = runtime;
  } else {
    // /tmp is shared: the folder is ours only when we made it, or it is as we would make it.
    folder = "/tmp/" + name + "-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
  }
  if (!IsPrivateFolder(folder)) {
    return {};
  }
  std::string path = folder + "/" + name + ".raise";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    return {};
  }
  return path;
}

bool SingleInstanceLock::AskRunningCopyToRaise(const std::string& name) {
  const std::string path = RaiseSocketPath(name);
  if (path.empty()) {
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const std::size_t length = sizeof kRaiseRequest - 1;
  // Non-blocking: a copy that does not accept (a full backlog) leaves the request unsent.
  const bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                    send(fd, kRaiseRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  close(fd);
  return sent;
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

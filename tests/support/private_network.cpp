/*
 * Moves the test process into fresh Linux namespaces with unshare and drives the ip command from
 * there. Failures travel as text: an empty string means success and anything else names the step
 * that failed, so each function stops at the first step that goes wrong. Enter the namespace
 * before using RunIp or PeerNamespace, because the ip child inherits whatever namespaces the
 * process is in at that moment.
 */
#include "private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kzd::test {

namespace {

// Reads errno as the failed call left it, so use it before a close or unlink can overwrite the
// value.
std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string BringLoopbackUp() {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) {
    return SystemError("socket");
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(control, SIOCGIFFLAGS, &request) != 0) {
    error = SystemError("SIOCGIFFLAGS lo");
  } else {
    // The flags just read are written back with IFF_UP added, so the interface's other flags stay
    // as they were.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (ioctl(control, SIOCSIFFLAGS, &request) != 0) {
      error = SystemError("SIOCSIFFLAGS lo");
    }
  }
  close(control);
  return error;
}

// Writes text to a fresh temporary file and bind-mounts it over target. The file is unlinked
// at once; the mount keeps it alive as long as the mount namespace lives.
std::string BindText(const std::string& text, const char* target) {
  char path[] = "/tmp/kzd-test-bind-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    return SystemError("mkstemp");
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  std::string error;
  if (!written) {
    error = SystemError("write");
  } else if (mount(path, target, nullptr, MS_BIND, nullptr) != 0) {
    error = SystemError(std::string("bind-mount over ") + target);
  }
  unlink(path);
  return error;
}

}  // namespace

std::string EnterPrivateNetwork() {
  if (unshare(CLONE_NEWNET) != 0) {
    return SystemError("cannot create a private network namespace (needs root)");
  }
  return BringLoopbackUp();
}

std::string EnterPrivateHost(const std::string& hostName, const std::string& hostsText) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) != 0) {
    return SystemError("cannot create private network, mount and UTS namespaces (needs root)");
  }
  // A new mount namespace can start with shared propagation, and the bind mount below would then
  // spread back to the machine's own /etc/hosts. This has to come before BindText.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return SystemError("make mounts private");
  }
  if (std::string error = BindText(hostsText, "/etc/hosts"); !error.empty()) {
    return error;
  }
  if (sethostname(hostName.data(), hostName.size()) != 0) {
    return SystemError("sethostname");
  }
  return BringLoopbackUp();
}

std::string RunIp(const std::string& arguments) {
  const std::string command = "ip " + arguments;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return SystemError(command);
  }
  std::string output;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
    output += chunk;
  }
  // pclose gives the wait status, which is 0 only for a normal exit with code 0. The output of a
  // successful command is dropped.
  const int status = pclose(pipe);
  if (status == 0) {
    return "";
  }
  return command + " failed: " + output;
}

PeerNamespace::PeerNamespace(const std::string& tag)
    : name_("kzd-" + tag + "-" + std::to_string(getpid())) {
  // The test:: prefix picks the free function; plain RunIp means the member, which adds -n and
  // needs the namespace to exist already.
  error_ = test::RunIp("netns add " + name_);
  if (error_.empty()) {
    error_ = RunIp("link set lo up");
  }
}

PeerNamespace::~PeerNamespace() {
  (void)test::RunIp("netns delete " + name_);
}

std::string PeerNamespace::RunIp(const std::string& arguments) const {
  return test::RunIp("-n " + name_ + " " + arguments);
}

}  // namespace kzd::test

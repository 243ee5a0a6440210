#include "echo_privilege.h"

#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

namespace kzd {
namespace {

int keptRawSocket = -1;

bool PingSocketAllowed() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    return false;
  }
  close(fd);
  return true;
}

int OpenRawEchoSocket() {
  const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    return -1;
  }
  // A raw socket receives every ICMP message the host gets; the probe reads only echo replies
  // and unreachable reports, so the rest is not even queued.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH));
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  return fd;
}

struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool ReadCapabilities(Capabilities& caps) {
  return syscall(SYS_capget, &caps.header, caps.data) == 0;
}

bool HoldsAny(const Capabilities& caps) {
  for (const __user_cap_data_struct& word : caps.data) {
    if (word.permitted != 0 || word.effective != 0 || word.inheritable != 0) {
      return true;
    }
  }
  return false;
}

bool Holds(const Capabilities& caps, int capability) {
  const auto& word = caps.data[capability / 32];
  return (word.effective & (1u << (capability % 32))) != 0;
}

int LastCapability() {
  std::ifstream in("/proc/sys/kernel/cap_last_cap");
  int last = CAP_LAST_CAP;
  in >> last;
  return last;
}

bool DropEveryCapability(const Capabilities& held) {
  // The bounding set can only shrink while CAP_SETPCAP is still effective, so it goes first;
  // without CAP_SETPCAP it stays, and the empty permitted set is what counts.
  if (Holds(held, CAP_SETPCAP)) {
    for (int capability = 0; capability <= LastCapability(); ++capability) {
      prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    }
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  Capabilities none;
  return syscall(SYS_capset, &none.header, none.data) == 0;
}

}  // namespace

EchoPrivilege OpenEchoSocketAndDropCapabilities() {
  EchoPrivilege result;
  if (getuid() == 0 || geteuid() == 0) {
    return result;
  }
  Capabilities held;
  if (!ReadCapabilities(held) || !HoldsAny(held)) {
    return result;
  }
  if (keptRawSocket < 0 && !PingSocketAllowed()) {
    keptRawSocket = OpenRawEchoSocket();
    result.rawSocketKept = keptRawSocket >= 0;
  }
  result.capabilitiesDropped = DropEveryCapability(held);
  if (!result.capabilitiesDropped) {
    // Never go on holding what should have been given up.
    constexpr char kMessage[] = "could not give up the program's capabilities; stopping\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    _exit(125);
  }
  return result;
}

int KeptRawEchoSocket() {
  return keptRawSocket;
}

}  // namespace kzd

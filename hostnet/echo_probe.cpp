#include "echo_probe.h"

#include <netinet/in.h>
#include <time.h>
// After <time.h>: it uses struct timespec without declaring it.
#include <fcntl.h>
#include <linux/errqueue.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "echo_privilege.h"

namespace kzd {

namespace {

// Any answer fits: an ICMP error quotes at most the small request and its headers.
constexpr std::size_t kAnswerBufferSize = 6000;

std::uint16_t NextSequence() {
  static std::atomic<std::uint16_t> sequence{static_cast<std::uint16_t>(getpid() * 7919)};
  return ++sequence;
}

}  // namespace

EchoSocket::EchoSocket() {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd_ >= 0) {
    kind_ = EchoSocketKind::kPing;
    // Unreachable reports then arrive in the error queue with the address that sent them.
    const int on = 1;
    if (setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0) {
      return;
    }
    close(fd_);
  }
  kind_ = EchoSocketKind::kRaw;
  // The raw socket opened before the program gave up its capability; its copy shares the
  // queue, in which answers to earlier probes may still wait.
  if (const int kept = KeptRawEchoSocket(); kept >= 0) {
    fd_ = fcntl(kept, F_DUPFD_CLOEXEC, 0);
    std::array<std::uint8_t, kAnswerBufferSize> stale{};
    while (fd_ >= 0 && recv(fd_, stale.data(), stale.size(), MSG_DONTWAIT) >= 0) {
    }
    return;
  }
  fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

EchoSocket::~EchoSocket() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

std::optional<int> EchoSocket::Send(std::uint32_t destination) {
  // A ping socket replaces the identifier with its own; a raw socket shares all ICMP traffic
  // with every other prober on the host, so its identifier tells its answers apart.
  probe_ = EchoProbe{destination, static_cast<std::uint16_t>(getpid()), NextSequence()};
  const std::vector<std::uint8_t> request = BuildEchoRequest(probe_.identifier, probe_.sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  if (sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    return ResultOfSocketError(errno);
  }
  return std::nullopt;
}

std::optional<int> EchoSocket::ReadWaiting() {
  // Errors first: an unreachable report settles the probe as an answer does.
  if (std::optional<int> result = ReadQueuedError(probe_)) {
    return result;
  }
  return ReadAnswer(probe_);
}

std::optional<int> EchoSocket::ReadQueuedError(const EchoProbe& probe) {
  std::array<std::uint8_t, kAnswerBufferSize> data{};
  sockaddr_in original{};
  alignas(cmsghdr) std::array<char, 512> control{};
  iovec part{data.data(), data.size()};
  msghdr message{};
  message.msg_name = &original;
  message.msg_namelen = sizeof original;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  const ssize_t received = recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
  if (received < 0) {
    // Without a queued entry the socket's pending error is the answer.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
      return ResultOfSocketError(pending);
    }
    return std::nullopt;
  }
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
       item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_RECVERR) {
      continue;
    }
    sock_extended_err extended{};
    std::memcpy(&extended, CMSG_DATA(item), sizeof extended);
    sockaddr_in offender{};
    std::memcpy(&offender, CMSG_DATA(item) + sizeof extended, sizeof offender);
    const EchoError error{
        extended.ee_origin == SO_EE_ORIGIN_ICMP, extended.ee_type,
        offender.sin_family == AF_INET ? offender.sin_addr.s_addr : 0, original.sin_addr.s_addr,
        std::span<const std::uint8_t>(data.data(), static_cast<std::size_t>(received))};
    return JudgeEchoError(error, probe);
  }
  return std::nullopt;
}

std::optional<int> EchoSocket::ReadAnswer(const EchoProbe& probe) {
  std::array<std::uint8_t, kAnswerBufferSize> data{};
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  const ssize_t received = recvfrom(fd_, data.data(), data.size(), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&from), &fromSize);
  if (received < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return std::nullopt;
    }
    return ResultOfSocketError(errno);
  }
  const std::span<const std::uint8_t> bytes(data.data(), static_cast<std::size_t>(received));
  const std::optional<std::uint32_t> sender =
      kind_ == EchoSocketKind::kPing ? PingAnswerSender(bytes, from.sin_addr.s_addr, probe)
                                     : RawAnswerSender(bytes, probe);
  if (!sender) {
    return std::nullopt;
  }
  return ResultOfAnswer(*sender, probe.destination);
}

void ProbeAddress(std::uint32_t addressNetOrder, DeadlineTimer& timer,
                  std::function<void(int result)> done) {
  // 255.255.255.255 is also what an unreadable address text becomes: never probe it.
  if (addressNetOrder == 0xFFFFFFFFu) {
    done(kProbeImpossible);
    return;
  }
  auto echo = std::make_shared<EchoSocket>();
  if (!echo->IsOpen()) {
    done(kProbeImpossible);
    return;
  }
  if (const std::optional<int> sent = echo->Send(addressNetOrder)) {
    done(*sent);
    return;
  }
  // Shared by both callbacks; whichever settles the probe calls it once.
  auto finish = std::make_shared<std::function<void(int)>>(std::move(done));
  const auto settle = [finish](int result) {
    const std::function<void(int)> call = std::move(*finish);
    *finish = nullptr;
    if (call) {
      call(result);
    }
  };
  timer.Arm(
      static_cast<long>(kProbeWaitMs) * 1000, echo->Descriptor(),
      [echo, &timer, settle] {
        if (const std::optional<int> result = echo->ReadWaiting()) {
          // Cancelling may destroy this callback: keep what is still needed.
          const auto settleNow = settle;
          timer.Cancel();
          settleNow(*result);
        }
      },
      // Nobody answered within the second: the address is free.
      [echo, settle] { settle(kProbeFree); });
}

}  // namespace kzd

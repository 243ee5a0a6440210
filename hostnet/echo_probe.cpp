#include "echo_probe.h"

#include <netinet/in.h>
#include <time.h>
// After <time.h>: it uses struct timespec without declaring it.
#include <fcntl.h>
#include <linux/errqueue.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "echo_helper.h"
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
  // with every other prober on the host, so its identifier tells its answers apart. The
  // sequence tells this socket's probes apart.
  const EchoProbe probe{destination, static_cast<std::uint16_t>(getpid()), NextSequence()};
  probes_.push_back(probe);
  settled_.push_back(false);
  const std::vector<std::uint8_t> request = BuildEchoRequest(probe.identifier, probe.sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  if (sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    settled_.back() = true;
    return ResultOfSocketError(errno);
  }
  return std::nullopt;
}

std::size_t EchoSocket::OpenProbes() const {
  return static_cast<std::size_t>(std::count(settled_.begin(), settled_.end(), false));
}

template <typename Judge>
std::optional<std::pair<std::size_t, int>> EchoSocket::SettleFirst(Judge judge) {
  for (std::size_t index = 0; index < probes_.size(); ++index) {
    if (settled_[index]) {
      continue;
    }
    if (const std::optional<int> result = judge(probes_[index])) {
      settled_[index] = true;
      return std::make_pair(index, *result);
    }
  }
  return std::nullopt;
}

std::vector<std::pair<std::size_t, int>> EchoSocket::ReadWaiting() {
  std::vector<std::pair<std::size_t, int>> settled;
  // Errors first: an unreachable report settles a probe as an answer does. Every waiting
  // message is read, so that none is left for a later read to miss.
  for (bool more = true; more && OpenProbes() > 0;) {
    if (auto result = ReadOneQueuedError(more)) {
      settled.push_back(*result);
    }
  }
  for (bool more = true; more && OpenProbes() > 0;) {
    if (auto result = ReadOneAnswer(more)) {
      settled.push_back(*result);
    }
  }
  return settled;
}

std::optional<std::pair<std::size_t, int>> EchoSocket::ReadOneQueuedError(bool& more) {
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
    more = false;
    // Without a queued entry the socket's pending error is the answer; it names no
    // destination, so it settles every probe still open.
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) {
      return SettleFirst([pending](const EchoProbe&) -> std::optional<int> {
        return ResultOfSocketError(pending);
      });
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
    return SettleFirst([&error](const EchoProbe& probe) { return JudgeEchoError(error, probe); });
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, int>> EchoSocket::ReadOneAnswer(bool& more) {
  std::array<std::uint8_t, kAnswerBufferSize> data{};
  sockaddr_in from{};
  socklen_t fromSize = sizeof from;
  const ssize_t received = recvfrom(fd_, data.data(), data.size(), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&from), &fromSize);
  if (received < 0) {
    more = false;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
      return std::nullopt;
    }
    const int error = errno;
    return SettleFirst(
        [error](const EchoProbe&) -> std::optional<int> { return ResultOfSocketError(error); });
  }
  const std::span<const std::uint8_t> bytes(data.data(), static_cast<std::size_t>(received));
  return SettleFirst([&](const EchoProbe& probe) -> std::optional<int> {
    const std::optional<std::uint32_t> sender =
        kind_ == EchoSocketKind::kPing ? PingAnswerSender(bytes, from.sin_addr.s_addr, probe)
                                       : RawAnswerSender(bytes, probe);
    if (!sender) {
      return std::nullopt;
    }
    return ResultOfAnswer(*sender, probe.destination);
  });
}

void ProbeAddress(std::uint32_t addressNetOrder, DeadlineTimer& timer,
                  std::function<void(int result)> done) {
  ProbeAddresses({addressNetOrder}, timer,
                 [done = std::move(done)](std::vector<int> results) { done(results.front()); });
}

void ProbeAddresses(const std::vector<std::uint32_t>& addressesNetOrder, DeadlineTimer& timer,
                    std::function<void(std::vector<int> results)> done) {
  ProbeAddressesVia(FindEchoHelper(), addressesNetOrder, timer, std::move(done));
}

void ProbeAddressesVia(const std::string& helper,
                       const std::vector<std::uint32_t>& addressesNetOrder, DeadlineTimer& timer,
                       std::function<void(std::vector<int> results)> done) {
  // Each result stays unset until its probe is settled.
  std::vector<std::optional<int>> results(addressesNetOrder.size());
  std::shared_ptr<EchoSocket> echo;
  std::vector<std::size_t> sent;  // the address index of each probe sent, by probe index
  for (std::size_t index = 0; index < addressesNetOrder.size(); ++index) {
    // 255.255.255.255 is also what an unreadable address text becomes: never probe it.
    if (addressesNetOrder[index] == 0xFFFFFFFFu) {
      results[index] = kProbeImpossible;
      continue;
    }
    if (!echo) {
      echo = std::make_shared<EchoSocket>();
    }
    if (!echo->IsOpen() && !helper.empty()) {
      ProbeAddressesThroughHelper(helper, addressesNetOrder, timer, std::move(done));
      return;
    }
    if (!echo->IsOpen()) {
      results[index] = kProbeImpossible;
      continue;
    }
    sent.push_back(index);
    if (const std::optional<int> result = echo->Send(addressesNetOrder[index])) {
      results[index] = *result;
    }
  }
  // Shared by both callbacks; whichever settles the last probe calls `done` once.
  struct Batch {
    std::vector<std::optional<int>> results;
    std::vector<std::size_t> sent;
    std::function<void(std::vector<int>)> done;
    void Finish(int unanswered) {
      std::vector<int> final;
      for (const std::optional<int>& result : results) {
        final.push_back(result.value_or(unanswered));
      }
      const std::function<void(std::vector<int>)> call = std::move(done);
      done = nullptr;
      if (call) {
        call(std::move(final));
      }
    }
  };
  auto batch = std::make_shared<Batch>(Batch{std::move(results), std::move(sent), std::move(done)});
  if (!echo || !echo->IsOpen() || echo->OpenProbes() == 0) {
    batch->Finish(kProbeFree);
    return;
  }
  timer.Arm(
      static_cast<long>(kProbeWaitMs) * 1000, echo->Descriptor(),
      [echo, &timer, batch] {
        for (const auto& [probe, result] : echo->ReadWaiting()) {
          batch->results[batch->sent[probe]] = result;
        }
        if (echo->OpenProbes() == 0) {
          // Cancelling may destroy this callback: keep what is still needed.
          const auto settleNow = batch;
          timer.Cancel();
          settleNow->Finish(kProbeFree);
        }
      },
      // The second is up. An answer that arrived in time but was not yet seen (the timer may
      // fire first on a loaded machine) still counts; nobody answered the rest: free.
      [echo, batch] {
        for (const auto& [probe, result] : echo->ReadWaiting()) {
          batch->results[batch->sent[probe]] = result;
        }
        batch->Finish(kProbeFree);
      });
}

}  // namespace kzd

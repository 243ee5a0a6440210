// Datagrams reach a real UdpSocket through a local datagram socket pair, so the receive path
// (poll, recvfrom into the 256-byte buffer, judge) and the drain run as they do on the wire,
// without any network.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>

#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "udp_socket.h"
#include "wire_format.h"

namespace kzd::fuzz {

namespace {

constexpr std::uint8_t kFill = 0xA5;
constexpr std::uint8_t kDrainOp = 0xFF;

struct SocketPair {
  UdpSocket endpoint;
  int peer = -1;
};

// One pair for the whole fuzzing process; each run starts by draining it.
SocketPair& Pair() {
  static SocketPair* pair = [] {
    // A drain ends with a wait of 1 µs on an empty socket, which the kernel stretches by the
    // thread's timer slack (50 µs by default); with many drains an input, that slack was most
    // of the target's time. The wait itself stays as it is.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    auto* made = new SocketPair;
    int fds[2];
    Check(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    made->endpoint.Adopt(fds[0]);
    made->peer = fds[1];
    return made;
  }();
  return *pair;
}

// What judging must make of a datagram: its count when the checksum at 18 + N verifies within
// the receive buffer (bytes not received reading as zero), else -3.
int ExpectedResult(const std::vector<std::uint8_t>& datagram) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  const std::size_t count = std::min(datagram.size(), buffer.size());
  std::copy_n(datagram.begin(), count, buffer.begin());
  const std::size_t n = (std::size_t{buffer[kOffsetLength]} << 8) | buffer[kOffsetLength + 1];
  const bool fits = kHeaderSize + n + kChecksumSize <= kReceiveBufferSize;
  return fits && VerifyChecksum(buffer.data(), kHeaderSize + n) ? static_cast<int>(count)
                                                                : kResultChecksum;
}

void ReceiveAndCheck(UdpSocket& endpoint, const std::vector<std::uint8_t>& expected) {
  std::array<std::uint8_t, kFrameBufferSize> target;
  target.fill(kFill);
  const int result = endpoint.ReceiveFrame(target.data(), 0);
  Check(result == ExpectedResult(expected), "a datagram is judged by its checksum at 18 + N");
  const std::size_t count = std::min(expected.size(), kReceiveBufferSize);
  Check(std::equal(expected.begin(), expected.begin() + static_cast<long>(count), target.begin()),
        "the received bytes reach the target in order");
  Check(std::all_of(target.begin() + static_cast<long>(count), target.end(),
                    [](std::uint8_t byte) { return byte == kFill; }),
        "nothing is written to the target past what was received");
}

}  // namespace

int FuzzReceiveFrame(const std::uint8_t* data, std::size_t size) {
  SocketPair& pair = Pair();
  pair.endpoint.FlushInput();
  FuzzInput input({data, size});
  std::deque<std::vector<std::uint8_t>> waiting;
  while (!input.Empty()) {
    const std::uint8_t op = input.Byte();
    if (op == kDrainOp) {
      pair.endpoint.FlushInput();
      waiting.clear();
      std::array<std::uint8_t, kFrameBufferSize> target{};
      Check(pair.endpoint.ReceiveFrame(target.data(), 0) == kResultTimeout,
            "a drain leaves nothing waiting");
      continue;
    }
    FuzzItem item = input.NextItem();
    if (item.kind != FuzzItem::Kind::kDatagram) {
      if (waiting.empty()) {
        std::array<std::uint8_t, kFrameBufferSize> target{};
        Check(pair.endpoint.ReceiveFrame(target.data(), 0) == kResultTimeout,
              "a poll with nothing waiting times out at once");
      }
      continue;
    }
    // A full queue refuses the datagram, as a full socket buffer drops it.
    if (send(pair.peer, item.bytes.data(), item.bytes.size(), MSG_DONTWAIT) >= 0) {
      waiting.push_back(std::move(item.bytes));
    }
    // Odd operations leave datagrams waiting, so receives also meet a queue.
    if ((op & 1) == 0 && !waiting.empty()) {
      ReceiveAndCheck(pair.endpoint, waiting.front());
      waiting.pop_front();
    }
  }
  pair.endpoint.FlushInput();
  return 0;
}

}  // namespace kzd::fuzz

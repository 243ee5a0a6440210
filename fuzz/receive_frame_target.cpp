// Datagrams reach a real UdpSocket through a local datagram socket pair, so the receive path
// (poll, recvfrom into the 256-byte buffer, judge) runs as it does on the wire, without any
// network.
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

// One pair for the whole fuzzing process; each run starts by emptying it.
SocketPair& Pair() {
  static SocketPair* pair = [] {
    auto* made = new SocketPair;
    int fds[2];
    Check(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    made->endpoint.Adopt(fds[0]);
    made->peer = fds[1];
    return made;
  }();
  return *pair;
}

// Discards whatever waits, without waiting for more. The endpoint's own drain ends with a
// short wait on the empty socket, a sleep that cost more than all the rest of an input; its
// discarding is the same, and its wait is the socket tests' concern.
void DiscardWaiting(UdpSocket& endpoint) {
  std::array<std::uint8_t, kReceiveBufferSize> scratch;
  while (recv(endpoint.Descriptor(), scratch.data(), scratch.size(), MSG_DONTWAIT) >= 0) {
  }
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
  DiscardWaiting(pair.endpoint);
  FuzzInput input({data, size});
  std::deque<std::vector<std::uint8_t>> waiting;
  while (!input.Empty()) {
    const std::uint8_t op = input.Byte();
    if (op == kDrainOp) {
      DiscardWaiting(pair.endpoint);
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
  DiscardWaiting(pair.endpoint);
  return 0;
}

}  // namespace kzd::fuzz

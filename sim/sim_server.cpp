/*
 * Runs a single-threaded loop around poll that serves signals, incoming datagrams and delayed
 * replies in turn. Open must succeed before Run, since it creates the two descriptors the loop
 * waits on. Each datagram goes to the UnitSet, whose outcome decides whether the state is written,
 * which replies leave at once or wait in the pending queue, and whether the interface address
 * moves. The queue's earliest due time sets how long poll may sleep.
 */
#include "sim_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "frame_text.h"
#include "interface_address.h"
#include "unit_file.h"

namespace kzd::sim {

namespace {

// Room for a burst: one broadcast search answered by hundreds of units at once.
constexpr int kSocketBufferBytes = 1 << 20;
// Larger than any frame, so an oversized datagram shows as such instead of being cut to fit.
constexpr std::size_t kDatagramBufferSize = 2048;

// Takes the address as the socket calls fill it in, in network byte order; the port is converted
// for printing.
std::string AddressText(const sockaddr_in& address) {
  return DottedText(address.sin_addr.s_addr) + ":" + std::to_string(ntohs(address.sin_port));
}

// Open uses this one set both to block the signals and to read them, so the two cannot drift
// apart. A signal added here makes Run stop unless Run handles it by name.
sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  return set;
}

// Reads errno, so it must be called before anything else that could overwrite it.
std::string Failure(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

SimServer::SimServer(UnitSet units, ServerOptions options)
    : units_(std::move(units)), options_(std::move(options)) {}

// Both descriptors start at -1, so an Open that gave up halfway closes just what it had opened.
SimServer::~SimServer() {
  if (sock_ >= 0) {
    close(sock_);
  }
  if (signals_ >= 0) {
    close(signals_);
  }
}

std::string SimServer::Open() {
  // Signals arrive through a descriptor, so a stop or dump request never races the poll.
  const sigset_t handled = HandledSignals();
  // Blocking has to come before the descriptor is of use: an unblocked SIGTERM or SIGUSR1 would
  // take its default action and end the process.
  if (sigprocmask(SIG_BLOCK, &handled, nullptr) != 0) {
    return Failure("sigprocmask");
  }
  signals_ = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals_ < 0) {
    return Failure("signalfd");
  }
  // Unit 0 is the only one when the address is to be moved; main sees to that. The interface gets
  // its address before the state file announces that the server is ready.
  if (options_.moveAddress) {
    const UnitState& state = units_.Unit(0).State();
    const std::string error = SetInterfaceAddress(options_.interfaceName, state.ip, state.mask);
    if (!error.empty()) {
      return error;
    }
  }

  sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (sock_ < 0) {
    return Failure("socket");
  }
  // Without this option the kernel refuses a sendto to 255.255.255.255.
  const int on = 1;
  if (setsockopt(sock_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return Failure("SO_BROADCAST");
  }
  // Without a route for 255.255.255.255 a broadcast leaves only through a bound device.
  if (!options_.interfaceName.empty() &&
      setsockopt(sock_, SOL_SOCKET, SO_BINDTODEVICE, options_.interfaceName.c_str(),
                 static_cast<socklen_t>(options_.interfaceName.size())) != 0) {
    return Failure("SO_BINDTODEVICE " + options_.interfaceName);
  }
  // Results are ignored on purpose: the server works with smaller buffers too, and a burst is then
  // just more likely to lose datagrams.
  const int bytes = kSocketBufferBytes;
  (void)setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  (void)setsockopt(sock_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  // The wildcard address receives broadcasts as well as unicasts to any address the unit has.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kUnitPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    return Failure("bind port " + std::to_string(kUnitPort));
  }
  WriteState();
  return {};
}

int SimServer::Run() {
  std::array<std::uint8_t, kDatagramBufferSize> buffer{};
  for (;;) {
    pollfd entries[2] = {{sock_, POLLIN, 0}, {signals_, POLLIN, 0}};
    // The timeout is worked out afresh on each turn, as serving a datagram may have queued an
    // earlier reply. An interrupted poll skips both descriptor checks but still reaches SendDue.
    const int ready = poll(entries, 2, MillisecondsToNextDue());
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "kzd01-sim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if (ready > 0 && (entries[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      bool stop = false;
      // Reads until nothing is left, which relies on the descriptor being non-blocking; otherwise
      // the last read would hang the loop.
      while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGUSR1) {
          WriteState(true);
        } else {
          stop = true;
        }
      }
      // Acted on after the drain, so a SIGUSR1 that arrived together with SIGTERM still gets its
      // dump. Replies still waiting in the queue are not sent.
      if (stop) {
        WriteState();
        return 0;
      }
    }
    if (ready > 0 && (entries[0].revents & POLLIN) != 0) {
      // Takes in everything that has arrived before going back to poll. MSG_DONTWAIT turns an
      // empty socket into EAGAIN, the normal way out.
      for (;;) {
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        // MSG_TRUNC reports the real size, so an oversized datagram is not mistaken for a cut
        // frame that happens to fit.
        const ssize_t received =
            recvfrom(sock_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                     reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (received < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            break;
          }
          std::fprintf(stderr, "kzd01-sim: recvfrom: %s\n", std::strerror(errno));
          return 1;
        }
        // A 3000-byte datagram reports 3000 here although the buffer holds only its first 2048
        // bytes, so those must not be parsed.
        if (static_cast<std::size_t>(received) > buffer.size()) {
          if (options_.verbose) {
            Log("rx " + AddressText(source) + " ignored: " + std::to_string(received) + " bytes");
          }
          continue;
        }
        ServeDatagram(buffer.data(), static_cast<std::size_t>(received), source);
      }
    }
    SendDue();
  }
}

void SimServer::ServeDatagram(const std::uint8_t* bytes, std::size_t size,
                              const sockaddr_in& source) {
  const std::span<const std::uint8_t> datagram(bytes, size);
  SetOutcome outcome = units_.Handle(datagram);
  if (options_.verbose) {
    Log("rx " + AddressText(source) + " " + (outcome.wellFormed ? "" : "ignored: ") +
        DescribeFrame(datagram));
  }
  if (outcome.stateTouched) {
    WriteState();
  }
  // A unicast reply returns to the address and port the request came from; a broadcast one keeps
  // nothing of the source.
  sockaddr_in destination = source;
  if (!options_.unicastReplies) {
    destination = sockaddr_in{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kPcPort);
    destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  }
  // Read once and after the state is written, so all replies to one request count their delays
  // from the same moment.
  const auto now = std::chrono::steady_clock::now();
  for (OutgoingReply& out : outcome.replies) {
    if (out.reply.delayMs <= 0) {
      Send(out.reply.bytes, destination);
    } else {
      // The queue does not keep insertion order for equal due times, so the running number does:
      // decoy frames stay ahead of the real reply with the same delay.
      pending_.push({now + std::chrono::milliseconds(out.reply.delayMs), nextOrder_++, destination,
                     std::move(out.reply.bytes)});
    }
  }
  // Done after the loop above, so an undelayed reply leaves before the address changes, and a
  // delayed one after it.
  if (options_.moveAddress) {
    for (const std::size_t unit : outcome.addressChanged) {
      MoveAddress(unit);
    }
  }
}

// A failed send is reported and the reply given up; the server goes on.
void SimServer::Send(const std::vector<std::uint8_t>& bytes, const sockaddr_in& destination) {
  const ssize_t sent = sendto(sock_, bytes.data(), bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent < 0) {
    std::fprintf(stderr, "kzd01-sim: sendto %s: %s\n", AddressText(destination).c_str(),
                 std::strerror(errno));
    return;
  }
  if (options_.verbose) {
    Log("tx " + AddressText(destination) + " " + DescribeFrame(bytes));
  }
}

// Compares against one reading of the clock, so replies falling due meanwhile wait for the next
// turn. The entry is popped after sending because top() is a reference into the queue.
void SimServer::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  while (!pending_.empty() && pending_.top().due <= now) {
    Send(pending_.top().bytes, pending_.top().destination);
    pending_.pop();
  }
}

// Returns -1 with nothing queued, which lets poll sleep until a descriptor is ready.
int SimServer::MillisecondsToNextDue() const {
  if (pending_.empty()) {
    return -1;
  }
  // Rounded up: 0.4 ms left gives 1, where rounding down would give 0 and make the loop spin until
  // the reply is due.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending_.top().due -
                                                                 std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The state holds host byte order, which SetInterfaceAddress is given as it is, while the log text
// needs network order. On failure the unit keeps its new address and only the interface stays
// behind.
void SimServer::MoveAddress(std::size_t unit) {
  const UnitState& state = units_.Unit(unit).State();
  const std::string error = SetInterfaceAddress(options_.interfaceName, state.ip, state.mask);
  if (!error.empty()) {
    std::fprintf(stderr, "kzd01-sim: cannot move the address: %s\n", error.c_str());
  } else if (options_.verbose) {
    Log(options_.interfaceName + " now " + DottedText(htonl(state.ip)) + " mask " +
        DottedText(htonl(state.mask)));
  }
}

void SimServer::WriteState(bool requested) {
  if (options_.stateFile.empty()) {
    if (requested) {
      std::fputs(DumpUnits(units_, options_.seed).c_str(), stdout);
      std::fflush(stdout);
    }
    return;
  }
  const std::string dump = DumpUnits(units_, options_.seed);
  // Written beside the target and renamed over it, so a reader never sees half a dump.
  const std::string temporary = options_.stateFile + ".tmp";
  {
    // The inner block closes the stream before the rename. If writing fails, the function returns
    // early and the previous state file stays in place.
    std::ofstream out(temporary, std::ios::trunc);
    out << dump;
    if (!out.flush()) {
      std::fprintf(stderr, "kzd01-sim: cannot write %s\n", temporary.c_str());
      return;
    }
  }
  if (std::rename(temporary.c_str(), options_.stateFile.c_str()) != 0) {
    std::fprintf(stderr, "kzd01-sim: cannot write %s: %s\n", options_.stateFile.c_str(),
                 std::strerror(errno));
  }
}

// Flushed line by line, so a program reading through a pipe sees each entry at once.
void SimServer::Log(const std::string& line) const {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace kzd::sim

// ProbeAddress: asks the network with one ICMP echo whether an IPv4 address is answered.
//
// The echo goes through an unprivileged ping socket where net.ipv4.ping_group_range admits
// the caller's group, otherwise through a raw socket: the one the program kept when it gave up
// its capability cap_net_raw at start-up (echo_privilege.h), or a new one when run by root.
// Where none of them opens, the echo helper program sends the echoes (echo_helper.h).
// Each call opens and releases its own socket (a copy of the kept one); several addresses
// probed in one call share that socket, and every message read from it goes to the probe it
// answers. A raw socket sees every ICMP answer on the host, and copies of the kept one share
// one queue, so separate sockets for probes at the same time would take each other's answers.
// The wait for the answers is a deadline on the host's timer, so the probe never blocks the
// thread that starts it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deadline_timer.h"
#include "echo_reply_match.h"

namespace kzd {

enum class EchoSocketKind { kPing, kRaw };

// The socket the probes of one call send through: a ping socket if one opens, a raw socket
// otherwise.
class EchoSocket {
 public:
  EchoSocket();
  ~EchoSocket();
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  EchoSocketKind Kind() const { return kind_; }

  int Descriptor() const { return fd_; }

  // Sends one echo to destination (network order); the probe's index is the number of earlier
  // Sends. A result when the send itself settles the probe (0 in use or cannot be judged,
  // 1 free); otherwise the answer is awaited.
  std::optional<int> Send(std::uint32_t destination);
  // Reads everything that has arrived without waiting: (probe index, result) for each probe an
  // answer or an error settled, each probe at most once.
  std::vector<std::pair<std::size_t, int>> ReadWaiting();
  // Probes sent and not yet settled by Send or ReadWaiting.
  std::size_t OpenProbes() const;

 private:
  // The first open probe `judge` settles, marked settled.
  template <typename Judge>
  std::optional<std::pair<std::size_t, int>> SettleFirst(Judge judge);
  std::optional<std::pair<std::size_t, int>> ReadOneQueuedError(bool& more);
  std::optional<std::pair<std::size_t, int>> ReadOneAnswer(bool& more);

  int fd_ = -1;
  EchoSocketKind kind_ = EchoSocketKind::kPing;
  std::vector<EchoProbe> probes_;
  std::vector<bool> settled_;
};

// Probes an address (network order) and calls `done` with 1 the address is free, 0 it is in
// use or the answer cannot be judged, -1 the probe cannot be made (no ICMP socket opens, or the
// address is 255.255.255.255). Through the helper where this process opens no ICMP socket
// (FindEchoHelper). The answer is awaited on `timer` for up to one second; `timer`
// must stay alive until then, and cancelling it abandons the probe.
void ProbeAddress(std::uint32_t addressNetOrder, DeadlineTimer& timer,
                  std::function<void(int result)> done);

// ProbeAddress for several addresses at once, all through one socket and one wait of one
// second: `done` gets one result per address, in the order given, once every probe is settled
// or the second is up.
void ProbeAddresses(const std::vector<std::uint32_t>& addressesNetOrder, DeadlineTimer& timer,
                    std::function<void(std::vector<int> results)> done);
// ProbeAddresses with the helper at `helper` where this process opens no ICMP socket itself;
// an empty path: no helper, the probes cannot be made then.
void ProbeAddressesVia(const std::string& helper,
                       const std::vector<std::uint32_t>& addressesNetOrder, DeadlineTimer& timer,
                       std::function<void(std::vector<int> results)> done);

}  // namespace kzd

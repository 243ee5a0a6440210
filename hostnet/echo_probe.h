// ProbeAddress: asks the network with one ICMP echo whether an IPv4 address is answered.
//
// The echo goes through an unprivileged ping socket where net.ipv4.ping_group_range admits
// the caller's group, otherwise through a raw socket: the one the program kept when it gave up
// its capability cap_net_raw at start-up (echo_privilege.h), or a new one when run by root.
// Each probe opens and releases its own socket (a copy of the kept one). The wait for the answer is a deadline on the
// host's timer, so the probe never blocks the thread that starts it.
#pragma once

#include <cstdint>
#include <functional>

#include "deadline_timer.h"
#include "echo_reply_match.h"

namespace kzd {

enum class EchoSocketKind { kPing, kRaw };

// The socket one probe sends through: a ping socket if one opens, a raw socket otherwise.
class EchoSocket {
 public:
  EchoSocket();
  ~EchoSocket();
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  EchoSocketKind Kind() const { return kind_; }

  int Descriptor() const { return fd_; }

  // Sends one echo to destination (network order). A result when the send itself settles the
  // probe (0 in use or cannot be judged, 1 free); otherwise the answer is awaited.
  std::optional<int> Send(std::uint32_t destination);
  // Reads what has arrived without waiting: the result once an answer or an error settles the
  // probe, nothing while it is still open.
  std::optional<int> ReadWaiting();

 private:
  // The result an error-queue entry settles, if it is about this probe.
  std::optional<int> ReadQueuedError(const EchoProbe& probe);
  // The result a received message settles, if it answers this probe.
  std::optional<int> ReadAnswer(const EchoProbe& probe);

  int fd_ = -1;
  EchoSocketKind kind_ = EchoSocketKind::kPing;
  EchoProbe probe_{};
};

// Probes an address (network order) and calls `done` with 1 the address is free, 0 it is in
// use or the answer cannot be judged, -1 the probe cannot be made (no ICMP socket opens, or the
// address is 255.255.255.255). The answer is awaited on `timer` for up to one second; `timer`
// must stay alive until then, and cancelling it abandons the probe.
void ProbeAddress(std::uint32_t addressNetOrder, DeadlineTimer& timer,
                  std::function<void(int result)> done);

}  // namespace kzd

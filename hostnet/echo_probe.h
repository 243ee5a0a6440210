// ProbeAddress: asks the network with one ICMP echo whether an IPv4 address is answered.
//
// The echo goes through an unprivileged ping socket where net.ipv4.ping_group_range admits
// the caller's group, otherwise through a raw socket (root, or a binary given cap_net_raw).
// Each probe opens and releases its own socket.
#pragma once

#include <cstdint>

#include "echo_reply_match.h"

namespace kzd {

enum class EchoSocketKind { kPing, kRaw };

// The socket one probe sends through: a ping socket if one opens, a raw socket otherwise.
class CEchoSocket {
 public:
  CEchoSocket();
  ~CEchoSocket();
  CEchoSocket(const CEchoSocket&) = delete;
  CEchoSocket& operator=(const CEchoSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  EchoSocketKind Kind() const { return kind_; }

  // Sends one echo to destination (network order) and waits at most waitMs for its answer.
  // Returns 0 in use or cannot be judged, 1 free.
  int Echo(std::uint32_t destination, int waitMs);

 private:
  // The result an error-queue entry settles, if it is about this probe.
  std::optional<int> ReadQueuedError(const EchoProbe& probe);
  // The result a received message settles, if it answers this probe.
  std::optional<int> ReadAnswer(const EchoProbe& probe);

  int fd_ = -1;
  EchoSocketKind kind_ = EchoSocketKind::kPing;
};

// 1 the address (network order) is free, 0 it is in use or the answer cannot be judged, -1 the
// probe cannot be made (no ICMP socket opens, or the address is 255.255.255.255). Blocks for
// up to one second.
int ProbeAddress(std::uint32_t addressNetOrder);

}  // namespace kzd

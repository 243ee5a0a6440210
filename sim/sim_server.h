// SimServer: the UDP side of kzd01-sim. One socket on the unit port receives every request
// (broadcast or unicast) and sends what the units answer, each reply at its due time.
//
// SIGTERM and SIGINT stop it cleanly; SIGUSR1 writes the state dump (to stdout when there is
// no state file). The state file is also
// written once the socket is ready (so a starter can wait for it) and after every request
// addressed to one unit, before that unit's reply leaves: whoever holds the reply can read
// the state that produced it.
#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "unit_set.h"

namespace kzd::sim {

struct ServerOptions {
  std::string interfaceName;  // bind to this device; needed to broadcast without a route
  bool unicastReplies = false;
  bool moveAddress = false;  // the interface carries the (single) unit's address and mask
  bool verbose = false;
  std::string stateFile;
  std::uint32_t seed = 1;
};

class SimServer {
 public:
  SimServer(UnitSet units, ServerOptions options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Blocks the stop and dump signals, opens the socket. Empty on success, else the reason.
  std::string Open();
  // Serves until SIGTERM or SIGINT. Returns 0, or 1 after a socket failure.
  int Run();

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order;
    sockaddr_in destination;
    std::vector<std::uint8_t> bytes;
    bool operator>(const Pending& other) const {
      return due != other.due ? due > other.due : order > other.order;
    }
  };

  void ServeDatagram(const std::uint8_t* bytes, std::size_t size, const sockaddr_in& source);
  void Send(const std::vector<std::uint8_t>& bytes, const sockaddr_in& destination);
  void SendDue();
  int MillisecondsToNextDue() const;
  void MoveAddress(std::size_t unit);
  // Writes the state file; without one, prints the dump when it was asked for by signal.
  void WriteState(bool requested = false);
  void Log(const std::string& line) const;

  UnitSet units_;
  ServerOptions options_;
  int sock_ = -1;
  int signals_ = -1;
  std::uint64_t nextOrder_ = 0;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending_;
};

}  // namespace kzd::sim

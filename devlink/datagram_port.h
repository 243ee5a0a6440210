// The raw side of the one PC socket, shared by many unit channels (unit_channels.h).
//
// Each send names its own route, so channels that take turns on the socket keep their
// destinations and adapters apart; reads hand over the datagram as it came, with the adapter
// it came in on, for the demultiplexer to judge whose it is.
#pragma once

#include <array>
#include <cstdint>

#include "wire_format.h"

namespace kzd {

// Where one send goes: kDestinationOneUnit with the unit's address (network order), or
// kDestinationEveryUnit; out through `adapter` (0: the routing table) from `source`.
struct DatagramRoute {
  int mode = 0;
  std::uint32_t address = 0;
  int adapter = 0;
  std::uint32_t source = 0;
};

class DatagramPort {
 public:
  virtual ~DatagramPort() = default;
  // Writes the checksum behind the first `length` bytes and sends length + 2 bytes along
  // `route`. The byte count sent or -1.
  virtual int SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) = 0;
  // Takes one waiting datagram into `buffer` (zero-filled first) without waiting: its size,
  // kResultTimeout when nothing is waiting, kResultSocketError when the port failed.
  virtual int ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) = 0;
  // Turns readable when datagrams wait; -1 when there is none (scripted ports).
  virtual int Descriptor() const = 0;
};

}  // namespace kzd

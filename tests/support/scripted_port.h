// The raw side of the PC socket (DatagramPort) driven by a test: datagrams it queues are read
// in order with adapter 0, and every send is recorded with its receiver and route.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "datagram_port.h"
#include "wire_format.h"

namespace kzd::test {

class ScriptedPort final : public DatagramPort {
 public:
  using Mac = std::array<std::uint8_t, kMacSize>;
  struct Sent {
    Mac receiver;
    DatagramRoute route;
  };

  // Replies made by Reply are addressed to `pcMac`.
  explicit ScriptedPort(const Mac& pcMac) : pcMac_(pcMac) {}

  int SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) override {
    Sent sent{{}, route};
    std::copy(frame + kOffsetReceiverMac, frame + kOffsetReceiverMac + kMacSize,
              sent.receiver.begin());
    sends.push_back(sent);
    return length + kChecksumSize;
  }
  int ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) override {
    buffer.fill(0);
    if (waiting.empty()) {
      return kResultTimeout;
    }
    const std::vector<std::uint8_t> bytes = std::move(waiting.front());
    waiting.pop_front();
    const std::size_t size = std::min(bytes.size(), buffer.size());
    std::copy_n(bytes.begin(), size, buffer.begin());
    adapter = 0;
    ++taken;
    return static_cast<int>(size);
  }
  int Descriptor() const override { return -1; }

  // A unit's one-byte acknowledgement (or refusal, by kind) of `command`.
  void Reply(const Mac& unit, std::uint8_t command, std::uint8_t kind = kKindAccepted) {
    const std::uint8_t acknowledgement[] = {0xFF};
    waiting.push_back(EncodeFrame(unit, pcMac_, kind, command, acknowledgement));
  }

  std::deque<std::vector<std::uint8_t>> waiting;
  std::vector<Sent> sends;
  long taken = 0;  // datagrams read so far

 private:
  Mac pcMac_;
};

}  // namespace kzd::test

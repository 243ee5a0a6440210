// A frame endpoint whose datagrams come from the fuzzer's input, one item per receive, judged
// exactly as a datagram read from the socket is. Every request sent through it is checked
// against the frame rules and kept for the target to inspect.
//
// For making seeds, a recorder can stand behind it: once the input is used up, requests go to
// simulated units and their replies are received, and written down as input items, so the
// transcript replays the same session through the target.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "endpoint_destination.h"
#include "frame_endpoint.h"
#include "fuzz_input.h"
#include "unit_set.h"

namespace kzd::fuzz {

struct SeedRecorder {
  sim::UnitSet units;
  std::vector<std::uint8_t> transcript;
  std::deque<std::vector<std::uint8_t>> waiting;
};

// While set, every FuzzEndpoint made afterwards answers from this recorder once its input is
// used up. nullptr (the default) switches recording off.
void RecordSessionsWith(SeedRecorder* recorder);

class FuzzEndpoint final : public FrameEndpoint {
 public:
  struct Sent {
    std::vector<std::uint8_t> bytes;  // checksum included
    int mode = -1;
    std::uint32_t address = 0;
  };

  explicit FuzzEndpoint(FuzzInput& input);

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  // Replies are fed after the request; nothing stale is waiting.
  void FlushInput() override {}
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;

  std::vector<Sent> sends;
  // The wait of every receive, in order.
  std::vector<long> waits;
  // Requests fail to leave while this is set.
  bool failSends = false;

 private:
  FuzzItem NextItem();

  FuzzInput& input_;
  SeedRecorder* recorder_;
  test::EndpointDestination destination_;
};

}  // namespace kzd::fuzz

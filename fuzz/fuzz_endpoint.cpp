/*
 * Stands in for a socket: a receive pulls one item and passes its datagram through
 * JudgeReceivedDatagram, and a send is checked against the wire rules before it is logged. With a
 * recorder, a used-up input switches the source: a send queues the simulated units' replies, and
 * later receives pop them and write them to the transcript. The destination in force must already
 * fit the command when a frame is sent.
 */
#include "fuzz_endpoint.h"

#include <algorithm>
#include <array>

#include "wire_format.h"

namespace kzd::fuzz {

namespace {

SeedRecorder* activeRecorder = nullptr;

}  // namespace

void RecordSessionsWith(SeedRecorder* recorder) {
  activeRecorder = recorder;
}

// The recorder is picked up once, here, so a later change leaves this endpoint as it was; it must
// outlive the endpoint.
FuzzEndpoint::FuzzEndpoint(FuzzInput& input) : input_(input), recorder_(activeRecorder) {}

FuzzItem FuzzEndpoint::NextItem() {
  if (recorder_ == nullptr || !input_.Empty()) {
    return input_.NextItem();
  }
  FuzzItem item;
  if (recorder_->waiting.empty()) {
    // An empty queue is written down as a time-out too, or the replay would hand out the next
    // datagram one receive early.
    recorder_->transcript.push_back(kTagTimeout);
    return item;
  }
  item.kind = FuzzItem::Kind::kDatagram;
  item.bytes = std::move(recorder_->waiting.front());
  recorder_->waiting.pop_front();
  AppendDatagram(recorder_->transcript, item.bytes);
  return item;
}

int FuzzEndpoint::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  WriteChecksum(frame, length);
  // Narrowed to 8 bits, so a sum past 255 wraps and the comparison with the full-width sum below
  // catches it.
  const std::size_t count = static_cast<std::uint8_t>(length + kChecksumSize);
  Check(count == std::size_t{length} + kChecksumSize, "a request fits the 8-bit send count");
  Check(frame[kOffsetLead] == kLeadByte && frame[kOffsetSecond] == kSecondByte,
        "a request starts with 4, 0");
  Check(std::equal(frame + kOffsetSenderMac, frame + kOffsetSenderMac + kMacSize, kPcMac),
        "a request carries the PC's MAC as sender");
  const std::size_t n = (std::size_t{frame[kOffsetLength]} << 8) | frame[kOffsetLength + 1];
  Check(kHeaderSize + n == length, "a request's length field matches what is sent");
  Check(VerifyChecksum(frame, length), "a request's checksum verifies");
  // Self tests, power source and LED go to the unit's own address; everything else to all.
  const std::uint8_t command = frame[kOffsetCommand];
  const bool oneUnit = command >= kCommandEepromTest && command <= kCommandLedBlink;
  Check(destination_.mode == (oneUnit ? kDestinationOneUnit : kDestinationEveryUnit),
        "a request goes to the destination its command takes");
  // A failing send still has to pass the checks above, but is neither kept in sends nor answered
  // by the units.
  if (failSends) {
    return -1;
  }
  sends.push_back({{frame, frame + count}, destination_.mode, destination_.address});
  if (recorder_ != nullptr && input_.Empty()) {
    // What was waiting is drained before a request leaves; then the units answer it.
    recorder_->waiting.clear();
    for (auto& reply : recorder_->units.Handle(sends.back().bytes).replies) {
      recorder_->waiting.push_back(std::move(reply.reply.bytes));
    }
  }
  return static_cast<int>(count);
}

int FuzzEndpoint::TakeFrame(std::uint8_t* target, long waitUs) {
  waits.push_back(waitUs);
  const FuzzItem item = NextItem();
  if (item.kind == FuzzItem::Kind::kTimeout) {
    return kResultTimeout;
  }
  if (item.kind == FuzzItem::Kind::kSocketError) {
    return kResultSocketError;
  }
  // Read as recvfrom reads it: into a zeroed buffer, a longer datagram cut to its size.
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  const std::size_t count = std::min(item.bytes.size(), buffer.size());
  std::copy_n(item.bytes.begin(), count, buffer.begin());
  return JudgeReceivedDatagram(buffer, static_cast<int>(count), target);
}

bool FuzzEndpoint::SetDestination(int mode, std::uint32_t addressNetOrder) {
  destination_.Set(mode, addressNetOrder);
  return true;
}

}  // namespace kzd::fuzz

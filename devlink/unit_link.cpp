#include "unit_link.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kzd {

UnitLink::UnitLink() : endpoint_(&udpSocket) {}

UnitLink::UnitLink(FrameEndpoint& endpoint) : endpoint_(&endpoint) {}

UnitLink::~UnitLink() {
  CancelWait();
}

void UnitLink::AddressUnit(const DeviceNode& unit) {
  std::memcpy(pcAddress, unit.pcAddress, sizeof pcAddress);
  std::memcpy(pcBroadcast, unit.pcBroadcast, sizeof pcBroadcast);
  udpSocket.SetAddressTexts(unit.pcAddress, kEveryUnitAddressText);
  std::memcpy(targetMac, unit.unitMac, kMacSize);
  targetIp = unit.ipAddress;
}

void UnitLink::WaitReply(long waitUs, std::uint8_t command, WaitDone done) {
  CancelWait();
  mismatchCount = 0;
  wait_.waitUs = waitUs;
  wait_.command = command;
  wait_.poll = waitUs == kPollWaitUs;
  wait_.active = true;
  ++wait_.generation;
  wait_.done = std::move(done);
  Attempt();
}

void UnitLink::CancelWait() {
  if (!wait_.active) {
    return;
  }
  wait_.active = false;
  wait_.done = nullptr;
  mismatchCount = 0;
  if (deadline_ != nullptr) {
    deadline_->Cancel();
  }
}

void UnitLink::Attempt() {
  for (;;) {
    replyFrame.Clear();
    const int received = endpoint_->TakeFrame(replyFrame.data(), wait_.waitUs);
    if (received == kResultTimeout && !wait_.poll && deadline_ != nullptr) {
      const unsigned generation = wait_.generation;
      const auto current = [this, generation] {
        return wait_.active && wait_.generation == generation;
      };
      deadline_->Arm(
          wait_.waitUs, endpoint_->ReadableDescriptor(),
          [this, current] {
            if (current()) {
              TakeArrived();
            }
          },
          [this, current] {
            if (current()) {
              Finish(kResultTimeout);
            }
          });
      return;
    }
    if (const std::optional<int> result = Judge(received)) {
      Finish(*result);
      return;
    }
    wait_.waitUs = std::max(wait_.waitUs, 2L) / 2;
  }
}

void UnitLink::TakeArrived() {
  replyFrame.Clear();
  const int received = endpoint_->TakeFrame(replyFrame.data(), wait_.waitUs);
  if (received == kResultTimeout) {
    return;  // nothing after all; the attempt goes on waiting for its deadline
  }
  if (const std::optional<int> result = Judge(received)) {
    Finish(*result);
    return;
  }
  // A skipped frame: the next attempt waits half as long, from now.
  wait_.waitUs = std::max(wait_.waitUs, 2L) / 2;
  deadline_->Cancel();
  Attempt();
}

std::optional<int> UnitLink::Judge(int received) {
  if (received <= 0) {
    return received;
  }
  const auto receiver = replyFrame.ReceiverMac();
  const bool forThisPc = std::equal(receiver.begin(), receiver.end(), pcMac);
  if (forThisPc && replyFrame.Command() == wait_.command) {
    return replyFrame.Kind() == kKindAccepted ? received : kResultRefused;
  }
  if (mismatchCount >= kMaxSkippedFrames) {
    return forThisPc ? kResultWrongCommand : kResultNotForThisPc;
  }
  ++mismatchCount;
  return std::nullopt;
}

void UnitLink::Finish(int result) {
  mismatchCount = 0;
  lastWaitResult = result;
  wait_.active = false;
  if (deadline_ != nullptr) {
    deadline_->Cancel();
  }
  // The continuation may start the next wait.
  const WaitDone done = std::move(wait_.done);
  wait_.done = nullptr;
  if (done) {
    done(result);
  }
}

int UnitLink::PollReply(std::uint8_t command) {
  int result = kResultTimeout;
  WaitReply(kPollWaitUs, command, [&result](int polled) { result = polled; });
  return result;
}

}  // namespace kzd

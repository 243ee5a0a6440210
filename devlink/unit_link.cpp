#include "unit_link.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "programming_fault.h"

namespace kzd {

namespace {

// Copies a NUL-terminated text into a fixed field, cut to fit and NUL-filled.
void CopyText(char (&field)[kAddressTextSize], const char* text) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, text, sizeof field - 1);
}

}  // namespace

UnitLink::UnitLink() : endpoint_(&udpSocket_) {}

UnitLink::UnitLink(FrameEndpoint& endpoint) : endpoint_(&endpoint) {}

UnitLink::~UnitLink() {
  CancelWait();
}

void UnitLink::AddressUnit(const DeviceNode& unit) {
  std::memcpy(pcAddress_, unit.pcAddress, sizeof pcAddress_);
  std::memcpy(pcBroadcast_, unit.pcBroadcast, sizeof pcBroadcast_);
  pcAddress_[sizeof pcAddress_ - 1] = '\0';
  pcBroadcast_[sizeof pcBroadcast_ - 1] = '\0';
  udpSocket_.SetAddressTexts(unit.pcAddress, kEveryUnitAddressText);
  std::memcpy(pcMac_, unit.pcMac, kMacSize);
  adapterName_.assign(unit.pcAdapterName, strnlen(unit.pcAdapterName, sizeof unit.pcAdapterName));
  adapterIndex_ = unit.pcAdapterIndex;
  endpoint_->SetSendAdapter(adapterIndex_, inet_addr(pcAddress_));
  std::memcpy(targetMac_, unit.unitMac, kMacSize);
  targetIp_ = unit.ipAddress;
}

void UnitLink::SetPcSide(std::span<const std::uint8_t, kMacSize> mac, const char* address,
                         const char* broadcast) {
  PcSide side;
  std::copy(mac.begin(), mac.end(), side.mac.begin());
  side.address = address;
  side.broadcast = broadcast;
  SetPcSide(side);
}

void UnitLink::SetPcSide(const PcSide& side) {
  UseSide(side);
  searchSides_ = {side};
}

void UnitLink::SetSearchSides(std::vector<PcSide> sides) {
  if (!sides.empty()) {
    searchSides_ = std::move(sides);
  }
}

void UnitLink::UseSide(const PcSide& side) {
  std::copy(side.mac.begin(), side.mac.end(), pcMac_);
  CopyText(pcAddress_, side.address.c_str());
  CopyText(pcBroadcast_, side.broadcast.c_str());
  adapterName_ = side.adapterName;
  adapterIndex_ = side.adapterIndex;
  udpSocket_.SetAddressTexts(pcAddress_, kEveryUnitAddressText);
  endpoint_->SetSendAdapter(adapterIndex_, inet_addr(pcAddress_));
}

bool UnitLink::ArrivalSide(const PcSide*& side) const {
  side = nullptr;
  const int arrival = endpoint_->ArrivalAdapter();
  // An unknown index on either end: the link stands for one adapter, as before sides had one.
  if (arrival == 0 || adapterIndex_ == 0 || arrival == adapterIndex_) {
    return true;
  }
  const auto found = std::find_if(searchSides_.begin(), searchSides_.end(),
                                  [arrival](const PcSide& s) { return s.adapterIndex == arrival; });
  if (found == searchSides_.end()) {
    return false;
  }
  side = &*found;
  return true;
}

bool UnitLink::ReopenSocket() {
  udpSocket_.Close();
  return udpSocket_.Open();
}

void UnitLink::WaitReply(long waitUs, std::uint8_t command, WaitDone done) {
  if (wait_.active) {
    // Replacing the pending wait would leave its owner waiting for good: it carries on, and
    // the new request fails at once.
    ReportProgrammingFault("a reply wait was started while another one was pending");
    if (done) {
      done(kResultBusy);
    }
    return;
  }
  mismatchCount_ = 0;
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
  mismatchCount_ = 0;
  if (deadline_ != nullptr) {
    deadline_->Cancel();
  }
}

void UnitLink::Attempt() {
  for (;;) {
    replyFrame_.Clear();
    const int received = endpoint_->TakeFrame(replyFrame_.data(), wait_.waitUs);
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
              TakeLastArrivals();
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
  replyFrame_.Clear();
  const int received = endpoint_->TakeFrame(replyFrame_.data(), wait_.waitUs);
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

void UnitLink::TakeLastArrivals() {
  // On a loaded machine the timer may fire before the descriptor is seen readable: a reply
  // that arrived in time still counts. At most four frames settle the wait, so this ends.
  for (;;) {
    replyFrame_.Clear();
    const int received = endpoint_->TakeFrame(replyFrame_.data(), 0);
    if (received == kResultTimeout) {
      Finish(kResultTimeout);
      return;
    }
    if (const std::optional<int> result = Judge(received)) {
      Finish(*result);
      return;
    }
  }
}

std::optional<int> UnitLink::Judge(int received) {
  if (received <= 0) {
    if (received == kResultChecksum) {
      Observe(DatagramVerdict::kBadChecksum);
    }
    return received;
  }
  const auto receiver = replyFrame_.ReceiverMac();
  // Addressed to the MAC of the adapter it came in on: a unit behind another adapter that
  // answers another PC's request is not for this PC.
  const PcSide* side = nullptr;
  const bool knownSide = ArrivalSide(side);
  const std::uint8_t* sideMac = side == nullptr ? pcMac_ : side->mac.data();
  const bool forThisPc = knownSide && std::equal(receiver.begin(), receiver.end(), sideMac);
  if (forThisPc && replyFrame_.Command() == wait_.command) {
    Observe(DatagramVerdict::kAccepted);
    return replyFrame_.Kind() == kKindAccepted ? received : kResultRefused;
  }
  Observe(forThisPc ? DatagramVerdict::kOtherCommand : DatagramVerdict::kNotForThisPc);
  if (mismatchCount_ >= kMaxSkippedFrames) {
    return forThisPc ? kResultWrongCommand : kResultNotForThisPc;
  }
  ++mismatchCount_;
  return std::nullopt;
}

void UnitLink::Observe(DatagramVerdict verdict) const {
  if (observer_) {
    observer_(verdict, replyFrame_);
  }
}

void UnitLink::Finish(int result) {
  mismatchCount_ = 0;
  lastWaitResult_ = result;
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

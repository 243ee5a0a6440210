/*
 * Shares one port among many units: Pump sorts waiting datagrams by sender MAC into per-channel
 * queues, and TakeFrame hands them out one at a time. Sends bypass the queues and go straight to
 * the port along the channel's own route. The hub holds plain pointers, so a channel removes
 * itself when destroyed. Nothing here locks, so hub and channels belong on one thread.
 */
#include "unit_channels.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "udp_socket.h"

namespace kzd {

UnitChannel::UnitChannel(UnitChannels& hub, std::span<const std::uint8_t, kMacSize> unitMac)
    : hub_(hub), signal_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  std::copy(unitMac.begin(), unitMac.end(), mac_.begin());
}

UnitChannel::~UnitChannel() {
  hub_.Close(*this);
  if (signal_ >= 0) {
    (void)close(signal_);
  }
}

void UnitChannel::Signal(bool readable) {
  if (signal_ < 0) {
    return;
  }
  std::uint64_t value = 1;
  if (readable) {
    (void)write(signal_, &value, sizeof value);
  } else {
    (void)read(signal_, &value, sizeof value);
  }
}

void UnitChannel::Queue(const std::array<std::uint8_t, kReceiveBufferSize>& buffer, int size,
                        int adapter) {
  // Signals only when the queue stops being empty: three datagrams raise the eventfd counter once,
  // and the single read after the last one leaves resets it.
  if (queue_.empty()) {
    Signal(true);
  }
  queue_.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + size), adapter});
}

void UnitChannel::Clear() {
  if (!queue_.empty()) {
    queue_.clear();
    Signal(false);
  }
}

int UnitChannel::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  // Discards earlier input so that a late reply is not taken for the answer to this frame;
  // SendFrameAgain skips this to keep replies to a burst.
  FlushInput();
  return SendFrameAgain(frame, length);
}

int UnitChannel::SendFrameAgain(std::uint8_t* frame, std::uint8_t length) {
  return hub_.port_.SendRouted(frame, length, route_);
}

void UnitChannel::SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) {
  route_.adapter = SendAdapterFor(adapterIndex, addressNetOrder);
  route_.source = addressNetOrder;
}

bool UnitChannel::SetDestination(int mode, std::uint32_t addressNetOrder) {
  if (mode == kDestinationOneUnit || mode == kDestinationEveryUnit) {
    route_.mode = mode;
    route_.address = mode == kDestinationOneUnit ? addressNetOrder : 0;
  }
  return true;
}

void UnitChannel::FlushInput() {
  // Must precede Clear, or datagrams still in the port would survive the flush.
  hub_.Pump();
  Clear();
}

int UnitChannel::TakeFrame(std::uint8_t* target, long /*waitUs*/) {
  if (queue_.empty()) {
    hub_.Pump();
  }
  if (queue_.empty()) {
    return kResultTimeout;
  }
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  const Datagram& datagram = queue_.front();
  std::copy(datagram.bytes.begin(), datagram.bytes.end(), buffer.begin());
  const int size = static_cast<int>(datagram.bytes.size());
  // Read before pop_front, which destroys the datagram; UnitLink checks this adapter when it
  // judges the frame.
  arrivalAdapter_ = datagram.adapter;
  queue_.pop_front();
  if (queue_.empty()) {
    Signal(false);
  }
  return JudgeReceivedDatagram(buffer, size, target);
}

std::unique_ptr<UnitChannel> UnitChannels::Open(std::span<const std::uint8_t, kMacSize> unitMac) {
  auto channel = std::make_unique<UnitChannel>(*this, unitMac);
  channels_[channel->mac_] = channel.get();
  return channel;
}

void UnitChannels::Close(const UnitChannel& channel) {
  const auto found = channels_.find(channel.mac_);
  // A channel replaced by a later one for the same MAC must not unregister its successor.
  if (found != channels_.end() && found->second == &channel) {
    channels_.erase(found);
  }
}

void UnitChannels::Pump() {
  // Bounded like the drain before a send: a flood must not keep the host here for ever.
  for (int read = 0; read < kMaxDrainedDatagrams; ++read) {
    int adapter = 0;
    const int size = port_.ReceiveRaw(buffer_, adapter);
    if (size < 0) {
      return;
    }
    if (static_cast<std::size_t>(size) < kOffsetSenderMac + kMacSize) {
      ++dropped_;
      continue;
    }
    Mac sender{};
    std::memcpy(sender.data(), buffer_.data() + kOffsetSenderMac, kMacSize);
    const auto found = channels_.find(sender);
    // With 64 queued, the 65th is dropped and the older ones stay.
    if (found == channels_.end() || found->second->queue_.size() >= kMaxQueued) {
      ++dropped_;
      continue;
    }
    found->second->Queue(buffer_, size, adapter);
  }
}

}  // namespace kzd

/*
 * Plays the network side of a frame endpoint from two stores: queue_, read in order, and
 * delivered_, kept sorted by due time on a simulated timeline. Successful sends are recorded and,
 * with answerAfterUs set on a timeline, turn the next queued datagram into a later delivery.
 * Receives take from one of the two stores and pass datagrams through JudgeReceivedDatagram, whose
 * verdict becomes the result.
 */
#include "scripted_endpoint.h"

#include <algorithm>

namespace kzd::test {

ScriptedEndpoint::ScriptedEndpoint(SimulatedTimeline& timeline)
    : timeline_(&timeline),
      descriptor_(timeline.NewDescriptor([this] { return Waiting() != 0; })) {}

// The descriptor's callback holds this object's address, so the descriptor is closed before the
// object goes.
ScriptedEndpoint::~ScriptedEndpoint() {
  if (timeline_ != nullptr) {
    timeline_->CloseDescriptor(descriptor_);
  }
}

void ScriptedEndpoint::QueueDatagram(std::vector<std::uint8_t> bytes, int arrivalAdapter) {
  queue_.emplace_back(Datagram{std::move(bytes), arrivalAdapter});
}

void ScriptedEndpoint::QueueReply(const Mac& sender, const Mac& receiver, std::uint8_t kind,
                                  std::uint8_t command, std::span<const std::uint8_t> data,
                                  int arrivalAdapter) {
  QueueDatagram(EncodeFrame(sender, receiver, kind, command, data), arrivalAdapter);
}

void ScriptedEndpoint::QueueResult(int result) {
  queue_.emplace_back(result);
}

// Callable only on an endpoint made with a timeline.
void ScriptedEndpoint::DeliverAt(long long atUs, std::vector<std::uint8_t> bytes,
                                 int arrivalAdapter) {
  // upper_bound places a tie behind its equals: with entries due at 10 and 20, a new one due at 10
  // goes between them. Waiting, TakeFrame and FlushInput rely on this order.
  const auto after = std::upper_bound(delivered_.begin(), delivered_.end(), atUs,
                                      [](long long at, const Delivered& d) { return at < d.at; });
  delivered_.insert(after, {atUs, {std::move(bytes), arrivalAdapter}});
  timeline_->WakeAt(atUs);
}

void ScriptedEndpoint::DeliverReplyAt(long long atUs, const Mac& sender, const Mac& receiver,
                                      std::uint8_t kind, std::uint8_t command,
                                      std::span<const std::uint8_t> data) {
  DeliverAt(atUs, EncodeFrame(sender, receiver, kind, command, data));
}

// A datagram due exactly now counts. Because delivered_ is sorted, the counted ones are its first
// entries.
std::size_t ScriptedEndpoint::Waiting() const {
  if (timeline_ == nullptr) {
    return 0;
  }
  const long long now = timeline_->NowUs();
  return static_cast<std::size_t>(std::count_if(delivered_.begin(), delivered_.end(),
                                                [now](const Delivered& d) { return d.at <= now; }));
}

int ScriptedEndpoint::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  FlushInput();
  const int sent = SendFrameAgain(frame, length);
  // A failed send records nothing, so back() would then be an older send.
  if (!sends.empty() && sent != -1) {
    sends.back().drained = true;
  }
  return sent;
}

int ScriptedEndpoint::SendFrameAgain(std::uint8_t* frame, std::uint8_t length) {
  WriteChecksum(frame, length);
  if (failSends) {
    return -1;
  }
  const std::size_t count = static_cast<std::uint8_t>(length + kChecksumSize);
  sends.push_back({{frame, frame + count},
                   destination_.mode,
                   destination_.address,
                   sendAdapter_,
                   sendSource_,
                   false});
  // A failed send has already returned, so it uses up no answer.
  if (answerAfterUs && timeline_ != nullptr && !queue_.empty()) {
    if (const Datagram* answer = std::get_if<Datagram>(&queue_.front())) {
      // With answerAfterUs at 250, a send at 1000 is answered at 1250.
      DeliverAt(timeline_->NowUs() + *answerAfterUs, answer->bytes, answer->adapter);
    }
    queue_.pop_front();
  }
  return static_cast<int>(count);
}

void ScriptedEndpoint::SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) {
  sendAdapter_ = adapterIndex;
  sendSource_ = addressNetOrder;
}

int ScriptedEndpoint::TakeFrame(std::uint8_t* target, long waitUs) {
  // The wait is only recorded; this method itself lets no time pass.
  waits.push_back(waitUs);
  arrivalAdapter_ = 0;
  // With answerAfterUs set, queue_ holds answers to sends still to come, so receives look only at
  // delivered_.
  if (queue_.empty() || answerAfterUs) {
    if (Waiting() == 0) {
      return emptyResult;
    }
    // Something is waiting, so the front entry, being the earliest, has arrived.
    const Datagram datagram = std::move(delivered_.front().datagram);
    delivered_.erase(delivered_.begin());
    return Judge(datagram, target);
  }
  // Read in place and popped afterwards: a moved-out variant makes g++ 12 warn of
  // uninitialised members.
  if (const int* result = std::get_if<int>(&queue_.front())) {
    const int code = *result;
    queue_.pop_front();
    return code;
  }
  const int judged = Judge(std::get<Datagram>(queue_.front()), target);
  queue_.pop_front();
  return judged;
}

int ScriptedEndpoint::Judge(const Datagram& datagram, std::uint8_t* target) {
  arrivalAdapter_ = datagram.adapter;
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  // A datagram longer than the receive buffer is cut to the buffer's size before it is judged.
  const std::size_t count = std::min(datagram.bytes.size(), buffer.size());
  std::copy_n(datagram.bytes.begin(), count, buffer.begin());
  return JudgeReceivedDatagram(buffer, static_cast<int>(count), target);
}

// Tests queue replies ahead of the request they answer, so queued ones are no stale input and
// are kept. Delivered ones that have arrived are, and go; those still on their way stay.
void ScriptedEndpoint::FlushInput() {
  ++flushes;
  const std::size_t waiting = Waiting();
  // The arrived datagrams are the first entries, so erasing that many from the front leaves those
  // not yet due.
  delivered_.erase(delivered_.begin(), delivered_.begin() + static_cast<long>(waiting));
  discarded += static_cast<int>(waiting);
}

bool ScriptedEndpoint::SetDestination(int mode, std::uint32_t addressNetOrder) {
  destination_.Set(mode, addressNetOrder);
  return true;
}

}  // namespace kzd::test

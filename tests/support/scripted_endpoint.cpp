#include "scripted_endpoint.h"

#include <algorithm>

namespace kzd::test {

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

int ScriptedEndpoint::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  FlushInput();
  const int sent = SendFrameAgain(frame, length);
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
  return static_cast<int>(count);
}

void ScriptedEndpoint::SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) {
  sendAdapter_ = adapterIndex;
  sendSource_ = addressNetOrder;
}

int ScriptedEndpoint::TakeFrame(std::uint8_t* target, long waitUs) {
  waits.push_back(waitUs);
  if (queue_.empty()) {
    return emptyResult;
  }
  arrivalAdapter_ = 0;
  // Read in place and popped afterwards: a moved-out variant makes g++ 12 warn of
  // uninitialised members.
  if (const int* result = std::get_if<int>(&queue_.front())) {
    const int code = *result;
    queue_.pop_front();
    return code;
  }
  const Datagram& datagram = std::get<Datagram>(queue_.front());
  arrivalAdapter_ = datagram.adapter;
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  const std::size_t count = std::min(datagram.bytes.size(), buffer.size());
  std::copy_n(datagram.bytes.begin(), count, buffer.begin());
  queue_.pop_front();
  return JudgeReceivedDatagram(buffer, static_cast<int>(count), target);
}

// Stale input is what the test queued before the send; a real drain would drop it, but tests
// queue replies ahead of the request they answer, so the queue is kept and only counted.
void ScriptedEndpoint::FlushInput() {
  ++flushes;
}

bool ScriptedEndpoint::SetDestination(int mode, std::uint32_t addressNetOrder) {
  destination_.Set(mode, addressNetOrder);
  return true;
}

}  // namespace kzd::test

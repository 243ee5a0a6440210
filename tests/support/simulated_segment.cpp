/*
 * Stands in for a network of units by handing each request straight to simulated units and
 * queueing their replies until they are due. Both ways of sending meet in Deliver, which keeps the
 * queue ordered by due time, and both ways of receiving take from its front through TakeDue. Code
 * that changes the queue re-arms one timer descriptor afterwards, so a host polling it wakes for
 * the earliest reply.
 */
#include "simulated_segment.h"

#include <arpa/inet.h>

#include <sys/timerfd.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstring>

#include "unit_file.h"
#include "value_names.h"
#include "wire_format.h"

namespace kzd::test {

sim::UnitSet MakeSimUnits(std::initializer_list<SimUnitSettings> settings) {
  sim::UnitList list;
  for (const SimUnitSettings& unit : settings) {
    sim::UnitState state;
    state.mac = {0x00, 0x00, 0x5E, 0x00, 0x53, unit.macLast};
    std::memcpy(state.name.data(), unit.name, std::min(std::strlen(unit.name), kNameSize));
    state.ip = ntohl(inet_addr(unit.ip));
    state.mask = 0xFFFFFF00;
    // Copies a fixed kVersionSize bytes without looking at the string's length, so the text given
    // must be at least that long.
    std::memcpy(state.version.data(), unit.version, kVersionSize);
    state.location = unit.location;
    state.targetTx = unit.targetTx;
    state.bandCode = unit.bandCode;
    state.remoteCh = kRemoteCh14;
    sim::UnitFaults faults;
    faults.refuseDeviceInfo = unit.refuseInfo;
    list.emplace_back(state, faults);
  }
  return sim::UnitSet(std::move(list), 1);
}

sim::UnitSet FourKindsOfUnits() {
  return MakeSimUnits({
      {0x11, "Hall A", "10.250.77.11", "1.23", kLocationEurope, 0x05, 0, false},
      {0x12, "Stage left", "10.250.77.12", "1.22", 0, 0, 6, false},
      {0x13, "Old unit", "10.250.77.13", "1.10", 0, 0, 0, true},
      {0x14, "Booth", "10.250.77.14", "1.25", kLocationNorthAmerica, 0x03, 0, false},
  });
}

SimulatedSegment::SimulatedSegment(sim::UnitSet units)
    : units_(std::move(units)),
      readyTimer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

SimulatedSegment::~SimulatedSegment() {
  if (readyTimer_ >= 0) {
    close(readyTimer_);
  }
}

void SimulatedSegment::ArmReadyTimer() {
  // The descriptor is nonblocking, so this read returns at once even when the timer has not
  // expired.
  std::uint64_t expirations = 0;
  (void)!read(readyTimer_, &expirations, sizeof expirations);
  // An all-zero time disarms the timer, which keeps the descriptor quiet while the queue is empty.
  // This is also why a due time is raised to at least 1 ns.
  itimerspec when{};
  if (!pending_.empty()) {
    // The steady clock is CLOCK_MONOTONIC; a due time already past fires at once.
    const auto ns = std::max<long long>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               pending_.front().due.time_since_epoch())
                                               .count());
    // 2,500,000,000 ns becomes 2 s and 500,000,000 ns.
    when.it_value = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }
  (void)timerfd_settime(readyTimer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

int SimulatedSegment::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  FlushInput();
  return Deliver(frame, length, destination_);
}

int SimulatedSegment::SendRouted(std::uint8_t* frame, std::uint8_t length,
                                 const DatagramRoute& route) {
  // A shared socket keeps what has come for the other units.
  return Deliver(frame, length, EndpointDestination{route.mode, route.address});
}

int SimulatedSegment::Deliver(std::uint8_t* frame, std::uint8_t length,
                              const EndpointDestination& to) {
  // The checksum goes behind the `length` bytes, so the caller's buffer needs room for
  // kChecksumSize more.
  WriteChecksum(frame, length);
  const std::size_t count = static_cast<std::size_t>(length) + kChecksumSize;
  ++sendCount;
  const sim::SetOutcome outcome = units_.Handle({frame, count});
  // One reading serves all replies to this request, so equal delays give exactly equal due times.
  const Clock::time_point now = Clock::now();
  for (const sim::OutgoingReply& reply : outcome.replies) {
    // A unicast request reaches only the unit that has the address.
    if (to.mode == kDestinationOneUnit && units_.Unit(reply.unit).State().ip != ntohl(to.address)) {
      continue;
    }
    pending_.push_back({now + std::chrono::milliseconds(reply.reply.delayMs), reply.reply.bytes});
  }
  // Replies with delays of 30 and 10 ms end up as 10, 30; equal times keep the order they were
  // queued in. Code that looks only at the front depends on this.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const InFlight& a, const InFlight& b) { return a.due < b.due; });
  ArmReadyTimer();
  return static_cast<int>(count);
}

std::optional<std::vector<std::uint8_t>> SimulatedSegment::TakeDue() {
  if (pending_.empty() || pending_.front().due > Clock::now()) {
    // Re-arming makes the descriptor unreadable again until the front reply is due.
    ArmReadyTimer();
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes = std::move(pending_.front().bytes);
  pending_.pop_front();
  ArmReadyTimer();
  return bytes;
}

// Never waits: with nothing due it reports a timeout at once, so callers watch the descriptor
// instead.
int SimulatedSegment::TakeFrame(std::uint8_t* target, long /*waitUs*/) {
  const std::optional<std::vector<std::uint8_t>> bytes = TakeDue();
  if (!bytes) {
    return kResultTimeout;
  }
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  const std::size_t count = std::min(bytes->size(), buffer.size());
  std::copy_n(bytes->begin(), count, buffer.begin());
  return JudgeReceivedDatagram(buffer, static_cast<int>(count), target);
}

int SimulatedSegment::ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer,
                                 int& adapter) {
  buffer.fill(0);
  adapter = 0;
  const std::optional<std::vector<std::uint8_t>> bytes = TakeDue();
  if (!bytes) {
    return kResultTimeout;
  }
  const std::size_t count = std::min(bytes->size(), buffer.size());
  std::copy_n(bytes->begin(), count, buffer.begin());
  return static_cast<int>(count);
}

// Replies already due are stale once the next request goes out; later ones are still on
// their way.
void SimulatedSegment::FlushInput() {
  // Read once, so replies falling due during the loop stay queued.
  const Clock::time_point now = Clock::now();
  while (!pending_.empty() && pending_.front().due <= now) {
    pending_.pop_front();
  }
  ArmReadyTimer();
}

// Only SendFrame uses this destination; SendRouted brings its own.
bool SimulatedSegment::SetDestination(int mode, std::uint32_t addressNetOrder) {
  destination_.Set(mode, addressNetOrder);
  return true;
}

}  // namespace kzd::test

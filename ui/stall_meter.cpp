/*
 * Takes the gap between neighbouring ticks, corrects it and keeps the largest. Reset and Tick both
 * store the clock and the kernel's waiting total as the start of the next gap, so the two must be
 * updated together. Construct the meter on the thread to be measured, since the file opened then
 * stays tied to that thread.
 */
#include "stall_meter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kzd {

namespace {

constexpr std::chrono::milliseconds kTickPeriod{1};

}  // namespace

StallMeter::StallMeter(QObject* parent)
    : QObject(parent),
      // Opened on the thread the meter lives on, whose ticks it measures.
      schedstat_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
  ticks_.setTimerType(Qt::PreciseTimer);
  ticks_.setInterval(kTickPeriod);
  connect(&ticks_, &QTimer::timeout, this, &StallMeter::Tick);
  Reset();
  ticks_.start();
}

StallMeter::~StallMeter() {
  if (schedstat_ >= 0) {
    ::close(schedstat_);
  }
}

void StallMeter::Reset() {
  longest_ = {};
  lastTick_ = Clock::now();
  lastRunQueueWait_ = RunQueueWait();
}

std::chrono::microseconds StallMeter::Longest() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(longest_);
}

void StallMeter::Tick() {
  const Clock::time_point now = Clock::now();
  const std::chrono::nanoseconds runQueueWait = RunQueueWait();
  // Ticks 301 ms apart with 20 ms more waiting give 301 - 1 - 20 = 280 ms. A waiting total that
  // went down counts as no waiting, so it cannot lengthen the gap.
  const Clock::duration spell =
      now - lastTick_ - kTickPeriod -
      std::max(runQueueWait - lastRunQueueWait_, std::chrono::nanoseconds::zero());
  longest_ = std::max(longest_, spell);
  lastTick_ = now;
  lastRunQueueWait_ = runQueueWait;
}

std::chrono::nanoseconds StallMeter::RunQueueWait() const {
  // "<time on a processor> <time waiting for one> <time slices>", in nanoseconds.
  std::array<char, 96> text{};
  if (schedstat_ < 0) {
    return {};
  }
  // Reading at offset 0 gets fresh figures without reopening the file; the byte held back keeps
  // the text zero-terminated.
  const ssize_t got = ::pread(schedstat_, text.data(), text.size() - 1, 0);
  if (got <= 0) {
    return {};
  }
  char* end = nullptr;
  std::strtoull(text.data(), &end, 10);
  const unsigned long long waited = std::strtoull(end, nullptr, 10);
  return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(waited));
}

}  // namespace kzd

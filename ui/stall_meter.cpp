#include "stall_meter.h"

#include <algorithm>

namespace kzd {

namespace {

constexpr std::chrono::milliseconds kTickPeriod{1};

}  // namespace

StallMeter::StallMeter(QObject* parent) : QObject(parent), lastTick_(Clock::now()) {
  ticks_.setTimerType(Qt::PreciseTimer);
  ticks_.setInterval(kTickPeriod);
  connect(&ticks_, &QTimer::timeout, this, &StallMeter::Tick);
  ticks_.start();
}

void StallMeter::Reset() {
  longest_ = {};
  lastTick_ = Clock::now();
}

std::chrono::microseconds StallMeter::Longest() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(longest_);
}

void StallMeter::Tick() {
  const Clock::time_point now = Clock::now();
  longest_ = std::max(longest_, now - lastTick_ - kTickPeriod);
  lastTick_ = now;
}

}  // namespace kzd

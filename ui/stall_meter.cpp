#include "stall_meter.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <algorithm>

namespace kzd {

StallMeter::StallMeter(QObject* parent) : QObject(parent) {
  QAbstractEventDispatcher* dispatcher =
      QAbstractEventDispatcher::instance(QThread::currentThread());
  connect(dispatcher, &QAbstractEventDispatcher::awake, this, &StallMeter::Awake,
          Qt::DirectConnection);
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StallMeter::AboutToBlock,
          Qt::DirectConnection);
}

void StallMeter::Reset() {
  longest_ = {};
  awake_ = false;
}

std::chrono::microseconds StallMeter::Longest() const {
  Clock::duration longest = longest_;
  // A spell still going on counts as far as it got.
  if (awake_) {
    longest = std::max(longest, Clock::now() - awakeAt_);
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(longest);
}

void StallMeter::Awake() {
  awakeAt_ = Clock::now();
  awake_ = true;
}

void StallMeter::AboutToBlock() {
  if (awake_) {
    longest_ = std::max(longest_, Clock::now() - awakeAt_);
  }
  awake_ = false;
}

}  // namespace kzd

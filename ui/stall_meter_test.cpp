#include "stall_meter.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <thread>

namespace kzd {
namespace {

using std::chrono::milliseconds;

// A call that sleeps on the GUI thread is the fault the meter is for: it counts in full,
// whatever the meter takes out for time the machine gave to others.
TEST(StallMeterTest, ASleepOnTheThreadCountsInFullAndAnIdleLoopDoesNot) {
  StallMeter meter;
  QTest::qWait(30);
  meter.Reset();
  QTest::qWait(100);
  EXPECT_LT(meter.Longest(), milliseconds(100));

  QTimer::singleShot(0, [] { std::this_thread::sleep_for(milliseconds(300)); });
  QTest::qWait(400);
  EXPECT_GE(meter.Longest(), milliseconds(295));
  EXPECT_LT(meter.Longest(), milliseconds(1000));
}

}  // namespace
}  // namespace kzd

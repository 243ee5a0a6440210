// The GUI under load on the namespaced test LAN: while a flood of garbage meets the PC port
// during "Search Devices", the event loop keeps turning and every unit is still listed.
// Needs root; skips otherwise.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "main_window.h"
#include "run_program.h"
#include "test_lan.h"

namespace kzd {
namespace {

using test::TestLan;

// The flood outlasts the search's five passes; both are bounded.
constexpr const char* kFloodSeconds = "8";
constexpr const char* kFloodCount = "2000000";
// Between two turns of the event loop, beyond the longest one of the idle loop measured first
// in the same run (what the machine's load alone costs): a timer tick of the search reads a
// bounded number of datagrams, so the loop never stops for long.
constexpr qint64 kLongestStallMs = 500;

// A 10 ms timer of the event loop that records how often and how regularly the loop turns.
struct Heartbeat {
  Heartbeat() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      longestStall = std::max(longestStall, now - lastTurn);
      lastTurn = now;
      ++turns;
    });
    clock.start();
    timer.start();
  }
  void Stop() {
    timer.stop();
    ms = clock.elapsed();
  }
  // Turns a second while it ran.
  double Rate() const { return 1000.0 * turns / static_cast<double>(std::max<qint64>(1, ms)); }

  QElapsedTimer clock;
  QTimer timer;
  qint64 lastTurn = 0;
  qint64 longestStall = 0;
  int turns = 0;
  qint64 ms = 0;  // how long it ran
};

TEST(GuiLanLoad, TheEventLoopKeepsTurningWhileAFloodMeetsTheSearch) {
  TestLan lan(4, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  for (std::size_t unit = 0; unit < 3; ++unit) {
    const std::string mac = "00:00:5E:00:53:0" + std::to_string(unit + 1);
    ASSERT_EQ(lan.StartSim(unit, R"([{"mac": ")" + mac + R"(", "name": "Unit )" +
                                     std::to_string(unit + 1) + R"(", "ip": ")" +
                                     lan.UnitAddress(unit) + R"("}])"),
              "");
  }
  const std::string pcMac = lan.PcMac();
  ASSERT_FALSE(pcMac.empty());
  ASSERT_EQ(lan.EnterPc(), "");
  // Started before the window opens its socket: a child that has not yet finished starting
  // still holds a copy of every descriptor, and the socket's port with it.
  test::StartedProgram flood(
      lan.UnitHostCall(3, KZD_LAN_FLOOD_PATH,
                       {"--interface", "eth0", "--pc-mac", pcMac, "--kind", "mixed", "--seconds",
                        kFloodSeconds, "--count", kFloodCount}));
  ASSERT_GT(flood.Pid(), 0);

  auto window = std::make_unique<MainWindow>();
  window->show();
  // Half a second of the flood met by a window that reads nothing: the machine's own stalls.
  Heartbeat idle;
  QTest::qWait(500);
  idle.Stop();

  Heartbeat beat;
  // The search dialog runs its five passes modally and closes by itself.
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
  beat.Stop();
  const qint64 searchMs = beat.ms;
  const qint64 longestStall = beat.longestStall;
  const int turns = beat.turns;
  // Bounded by its --seconds; the wait only guards against a hang.
  ASSERT_TRUE(flood.WaitFor(60));
  const test::ProgramResult printed = flood.Result();
  long sent = 0;
  ASSERT_EQ(std::sscanf(printed.out.c_str(), "sent %ld", &sent), 1) << printed.out << printed.err;
  std::printf(
      "flood: %ssearch took %lld ms; the event loop turned %d times, at most %lld ms "
      "apart (idle: %.0f turns a second, at most %lld ms apart)\n",
      printed.out.c_str(), static_cast<long long>(searchMs), turns,
      static_cast<long long>(longestStall), idle.Rate(), static_cast<long long>(idle.longestStall));

  EXPECT_GT(sent, 100000);
  EXPECT_EQ(window->Comm().Devices().count, 3);
  EXPECT_LT(longestStall, kLongestStallMs + idle.longestStall);
  // At least a fifth of the turns the idle loop made in the same time.
  EXPECT_GT(turns, idle.Rate() * static_cast<double>(searchMs) / 1000.0 / 5);
  window.reset();
}

}  // namespace
}  // namespace kzd

#include "bench_run.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "main_window.h"
#include "search_sequence.h"
#include "simulated_segment.h"
#include "stall_meter.h"
#include "table_host_network.h"

namespace kzd {
namespace {

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

class BenchRunTest : public ::testing::Test {
 protected:
  BenchRunTest()
      : segment(test::FourKindsOfUnits()),
        hostNetwork("10.250.77.1", "255.255.255.0", kPcMac),
        window(MainWindowLinks{&segment, &hostNetwork, {}, {}}) {}

  // Runs the window as the application does, until the bench run closes it; notes how many
  // stall meters tick 100 ms into the run.
  void RunWindow(BenchRun::Kind kind, int idleMs) {
    new BenchRun(window, kind, idleMs, [this](const std::string& line) { lines.push_back(line); });
    QTimer::singleShot(100, &window, [this] {
      metersDuringTheRun = static_cast<int>(window.findChildren<StallMeter*>().size());
    });
    window.exec();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(lines.size(), 1u);
  }

  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
  MainWindow window;
  std::vector<std::string> lines;
  int metersDuringTheRun = -1;
};

TEST_F(BenchRunTest, IdleReportsTheSpellAloneThenClosesTheWindow) {
  RunWindow(BenchRun::Kind::kIdle, 300);
  double wallMs = -1;
  double cpuMs = -1;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "bench idle wall-ms=%lf cpu-ms=%lf", &wallMs, &cpuMs), 2)
      << lines[0];
  EXPECT_GE(wallMs, 300.0);
  EXPECT_LT(wallMs, 1000.0);
  // An idle window sleeps: most of the spell is not spent on the CPU.
  EXPECT_LT(cpuMs, wallMs / 2);
  EXPECT_EQ(window.Comm().Devices().count, 0);  // nothing was searched
  // Its millisecond ticks would be most of what an idle window spends.
  EXPECT_EQ(metersDuringTheRun, 0);
}

TEST_F(BenchRunTest, SearchReportsTheWholeSearchAndTheUnitsListed) {
  RunWindow(BenchRun::Kind::kSearch, 0);
  double wallMs = -1;
  double cpuMs = -1;
  unsigned listed = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "bench search wall-ms=%lf cpu-ms=%lf listed=%u", &wallMs,
                        &cpuMs, &listed),
            3)
      << lines[0];
  EXPECT_EQ(listed, 4u);
  EXPECT_EQ(metersDuringTheRun, 1);
  EXPECT_GE(wallMs, kNominalSearchMs);
  // A search does work, and waits for most of its time.
  EXPECT_GT(cpuMs, 0.0);
  EXPECT_LT(cpuMs, wallMs);
}

TEST_F(BenchRunTest, SoakSearchesThenSetsTheFirstUnitEveryRound) {
  constexpr int kRounds = 2;
  new BenchRun(window, BenchRun::Kind::kSoak, kRounds,
               [this](const std::string& line) { lines.push_back(line); });
  window.exec();
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRounds));
  for (int round = 1; round <= kRounds; ++round) {
    int number = 0;
    unsigned listed = 0;
    char set[16] = {};
    double ms = 0;
    long rssKb = 0;
    int fds = 0;
    long heapKb = 0;
    ASSERT_EQ(
        std::sscanf(lines[round - 1].c_str(),
                    "soak round=%d listed=%u set=%15s round-ms=%lf rss-kb=%ld fds=%d heap-kb=%ld",
                    &number, &listed, set, &ms, &rssKb, &fds, &heapKb),
        7)
        << lines[round - 1];
    EXPECT_EQ(number, round);
    EXPECT_EQ(listed, 4u);
    EXPECT_STREQ(set, "completed");
    // A five-pass search, as an installer runs it, then the setting (about 2.5 s).
    EXPECT_GE(ms, kNominalSearchMs);
    EXPECT_LT(ms, kNominalSearchMs + 4000);
    EXPECT_GT(rssKb, 0);
    EXPECT_GT(heapKb, 0);
    EXPECT_GT(fds, 2);
  }
  // The last round's name reached a unit, typed through the dialog.
  bool named = false;
  for (std::size_t unit = 0; unit < segment.Units().Size(); ++unit) {
    const auto& name = segment.Units().Unit(unit).State().name;
    named =
        named || std::string(name.begin(), name.begin() + 6) == "SOAK " + std::to_string(kRounds);
  }
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace kzd

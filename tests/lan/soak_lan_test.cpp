// A short venue's day on the test LAN: kzd01ctl's code (kzd-bench-soak) and the GUI offscreen
// (--bench-soak), each one process for every round of search and setting, against units that
// lose a tenth of their replies. Every round lists every unit, and the process holds as much
// memory and as many descriptors at the end as after round 3: a buffer or descriptor left
// behind per round shows here long before a venue's day would. scripts/bench --only soak runs
// the same for 1000 rounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "process_temp_dir.h"
#include "run_program.h"
#include "test_lan.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::TestLan;

// Thirty units: the simulator writes its state file after every request sent to one unit, and
// under the sanitizer a file of 100 units or more, written for each lost reply asked again,
// keeps it from answering. A round is a five-pass search and a setting, about 8 s: eight rounds
// keep each test near a minute. The first rounds fill caches and the allocator's pools.
constexpr int kUnits = 30;
constexpr int kRounds = 8;
constexpr int kEarlyRound = 3;
// The set unit; the others are 02:00:00:00:01:NN too.
constexpr const char* kSetMac = "02:00:00:00:01:01";

// kUnits units at 10.202.0.N, each losing a tenth of its replies.
std::string LossyUnits() {
  json units = json::array();
  for (int n = 1; n <= kUnits; ++n) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:01:%02X", n);
    units.push_back({{"mac", mac},
                     {"name", "SOAK UNIT " + std::to_string(n)},
                     {"ip", "10.202.0." + std::to_string(n)},
                     {"mask", "255.255.255.0"},
                     {"version", "1.25"},
                     {"location", 1},
                     {"targetTx", 1},
                     {"remoteCh", 2},
                     {"faults", {{"dropShare", 0.1}}}});
  }
  return units.dump();
}

struct SoakRound {
  int round = 0;
  unsigned listed = 0;
  std::string set;
  double ms = 0;
  long rssKb = 0;
  int fds = 0;
  long heapKb = 0;
};

// The rounds' lines (SoakRoundLine) among what the program printed.
std::vector<SoakRound> ReadRounds(const std::string& printed) {
  std::vector<SoakRound> rounds;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    SoakRound r;
    char set[16] = {};
    if (std::sscanf(line.c_str(),
                    "soak round=%d listed=%u set=%15s round-ms=%lf rss-kb=%ld fds=%d heap-kb=%ld",
                    &r.round, &r.listed, set, &r.ms, &r.rssKb, &r.fds, &r.heapKb) == 7) {
      r.set = set;
      rounds.push_back(r);
    }
  }
  return rounds;
}

struct SoakCase {
  const char* name;
  // The program and its arguments after `env` and the variables every soak gets.
  std::vector<std::string> (*command)();
};

std::vector<std::string> CtlSoak() {
  return {KZD_BENCH_SOAK_PATH, "--rounds", std::to_string(kRounds), kSetMac};
}

std::vector<std::string> GuiSoak() {
  return {"QT_QPA_PLATFORM=offscreen", KZD_SETTING_TOOL_PATH, "--bench-soak",
          std::to_string(kRounds)};
}

class SoakLanTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(SoakLanTest, EveryRoundListsEveryUnitAndNothingGrows) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, LossyUnits(), {}, /*moveAddress=*/false), "");
  // The units' subnet is reached on the PC's adapter, as on a venue.
  const test::ProgramCall route =
      lan.PcCall("ip", {"route", "replace", "10.202.0.0/16", "dev", "eth0"});
  ASSERT_EQ(test::RunProgram(route.path, route.arguments).exitCode, 0);

  // A runtime folder (the GUI's instance lock) and a journal of this test's own.
  const std::string scratch = test::ProcessTempDir() + "/soak";
  ASSERT_EQ(mkdir(scratch.c_str(), 0700), 0);
  std::vector<std::string> arguments = {"XDG_RUNTIME_DIR=" + scratch, "XDG_STATE_HOME=" + scratch};
  // The sanitizer's quarantine holds freed memory back until it is full, which would look like
  // growth here; without it, freed memory is used again at once.
  const char* asan = std::getenv("ASAN_OPTIONS");
  arguments.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                      ":quarantine_size_mb=0");
  for (const std::string& argument : GetParam().command()) {
    arguments.push_back(argument);
  }
  const test::ProgramCall call = lan.PcCall("env", arguments);
  const test::ProgramResult run = test::RunProgram(call.path, call.arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const std::vector<SoakRound> rounds = ReadRounds(run.err);
  ASSERT_EQ(rounds.size(), static_cast<std::size_t>(kRounds)) << run.err;
  int completed = 0;
  for (const SoakRound& r : rounds) {
    ASSERT_EQ(r.listed, static_cast<unsigned>(kUnits)) << "round " << r.round << "\n"
                                                       << run.err << "\nsimulator:\n"
                                                       << lan.SimLog(0);
    completed += r.set == "completed" ? 1 : 0;
  }
  // A setting retries a lost reply three times, yet under this loss one fails now and then
  // (about one in five); the settings that complete show its whole path ran.
  EXPECT_GT(completed, 0);
  const SoakRound& early = rounds[kEarlyRound - 1];
  const SoakRound& last = rounds.back();
  std::printf(
      "%s soak: round %d %ld kB resident %ld kB heap %d fds, round %d %ld kB resident "
      "%ld kB heap %d fds, %.1f s\n",
      GetParam().name, early.round, early.rssKb, early.heapKb, early.fds, last.round, last.rssKb,
      last.heapKb, last.fds, run.seconds);
  // The heap, not resident memory: the sanitizer's allocator holds and returns pages in steps
  // of hundreds of kB, more than a whole percent of the GUI, whatever the program does.
  EXPECT_GT(early.heapKb, 0);
  EXPECT_LT(std::abs(last.heapKb - early.heapKb), early.heapKb / 100)
      << "heap in use, round " << early.round << " against round " << last.round << "\n"
      << run.err;
  EXPECT_EQ(last.fds, early.fds) << "open descriptors";
}

INSTANTIATE_TEST_SUITE_P(Programs, SoakLanTest,
                         ::testing::Values(SoakCase{"kzd01ctl", CtlSoak}, SoakCase{"GUI", GuiSoak}),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kzd

// Load on the test LAN: a flood of garbage at the PC port while kzd01ctl searches. Random
// bytes, frames with wrong checksums and frames for other PCs must not keep any unit off the
// list, nor hold the search much beyond its five passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "run_program.h"
#include "test_lan.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::TestLan;

constexpr std::size_t kUnits = 50;
// The flood outlasts the search; both are bounded.
constexpr const char* kFloodSeconds = "8";
constexpr const char* kFloodCount = "2000000";

TEST(LanLoad, AGarbageFloodDuringASearchKeepsNoUnitOffTheList) {
  TestLan lan(2, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, "", {"--units", std::to_string(kUnits), "--first-ip", "10.201.0.100"},
                         /*moveAddress=*/false),
            "");
  const std::string pcMac = lan.PcMac();
  ASSERT_FALSE(pcMac.empty());

  const std::vector<test::ProgramResult> results = test::RunProgramsTogether({
      lan.UnitHostCall(1, KZD_LAN_FLOOD_PATH,
                       {"--interface", "eth0", "--pc-mac", pcMac, "--kind", "mixed", "--seconds",
                        kFloodSeconds, "--count", kFloodCount}),
      lan.PcCall(KZD01CTL_PATH, {"--json", "search"}),
  });
  const test::ProgramResult& flood = results[0];
  const test::ProgramResult& search = results[1];
  ASSERT_EQ(flood.exitCode, 0) << flood.err;
  long sent = 0;
  ASSERT_EQ(std::sscanf(flood.out.c_str(), "sent %ld", &sent), 1) << flood.out;
  std::printf("flood: %s", flood.out.c_str());
  std::printf("search under the flood took %.1f s\n", search.seconds);
  EXPECT_GT(sent, 100000);

  ASSERT_EQ(search.exitCode, 0) << search.err;
  // Five passes take 5.3 s; reading the garbage may stretch them, but not without end.
  EXPECT_LT(search.seconds, 15.0);
  std::set<std::string> macs;
  for (const json& unit : json::parse(search.out)) {
    macs.insert(unit["mac"]);
    EXPECT_NE(unit["version"], "") << unit["mac"];  // its device information arrived too
    EXPECT_EQ(unit["name"].get<std::string>().rfind("KZD-01 Unit ", 0), 0u) << unit["name"];
  }
  EXPECT_EQ(macs.size(), kUnits);
}

}  // namespace
}  // namespace kzd

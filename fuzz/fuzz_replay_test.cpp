// Every fuzz target replays its seeds and every input a fuzzer once crashed it with, in the
// ordinary build and under the sanitizers. A broken rule ends the test process with the rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"
#include "seed_corpus.h"

namespace kzd::fuzz {
namespace {

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsMadeFromRealFramesKeepEveryRule) {
  const std::vector<Seed> seeds = SeedsFor(GetParam().name);
  ASSERT_FALSE(seeds.empty());
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.name);
    EXPECT_GT(seed.bytes.size(), 1u);
    EXPECT_EQ(GetParam().body(seed.bytes.data(), seed.bytes.size()), 0);
  }
}

TEST_P(FuzzReplay, EarlierCrashInputsNoLongerCrash) {
  const std::filesystem::path dir = std::filesystem::path(KZD_FUZZ_REGRESSIONS) / GetParam().name;
  if (!std::filesystem::exists(dir)) {
    return;  // this target has never crashed
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(GetParam().body(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace kzd::fuzz

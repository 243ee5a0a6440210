// Every fuzz target replays its seeds and every input a fuzzer once crashed it with, in the
// ordinary build and under the sanitizers. The kept corpus is replayed by the fuzz pass, which
// starts from it. A body checks its rules itself: a broken rule ends the test process with the
// rule, which fails the test.
#include <gtest/gtest.h>

#include <algorithm>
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
    GetParam().body(seed.bytes.data(), seed.bytes.size());
  }
}

TEST_P(FuzzReplay, EarlierCrashInputsNoLongerCrash) {
  const std::filesystem::path root(KZD_FUZZ_REGRESSIONS);
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
  const std::filesystem::path dir = root / GetParam().name;
  if (!std::filesystem::exists(dir)) {
    RecordProperty("crash_inputs", 0);  // this target has never crashed
    return;
  }
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty()) << "unreadable or empty";
    GetParam().body(bytes.data(), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "an empty folder of crash inputs";
  RecordProperty("crash_inputs", replayed);
}

// A folder of crash inputs or of the kept corpus that names no target would never be run.
TEST(FuzzFolders, EveryFolderNamesATarget) {
  for (const char* folder : {KZD_FUZZ_REGRESSIONS, KZD_FUZZ_CORPUS}) {
    const std::filesystem::path root(folder);
    SCOPED_TRACE(root.string());
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    int folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(entry.is_directory()) << name;
      EXPECT_TRUE(std::any_of(std::begin(kTargets), std::end(kTargets),
                              [&name](const Target& target) { return name == target.name; }))
          << root.filename().string() << "/" << name << " names no fuzz target";
      ++folders;
    }
    EXPECT_GT(folders, 0);
  }
}

// Every target starts from a kept corpus, which scripts/fuzz --long keeps up to date.
TEST_P(FuzzReplay, HasAKeptCorpus) {
  const std::filesystem::path dir = std::filesystem::path(KZD_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir))
      << dir << ": run scripts/fuzz --long " << GetParam().name;
  EXPECT_FALSE(std::filesystem::is_empty(dir)) << dir;
}

INSTANTIATE_TEST_SUITE_P(EveryTarget, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const auto& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace kzd::fuzz

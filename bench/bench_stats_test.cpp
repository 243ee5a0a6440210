/*
 * Checks the summing up from both ends: Summarize directly on plain values, and the rest through
 * record text that Parse feeds to ParseRecords, as a real record file would be. The parsed figures
 * then go to TargetMet, ReportJson and TableText. The last test feeds in lines that must be
 * refused and looks at the error text.
 */
#include "bench_stats.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kzd::bench {
namespace {

TEST(BenchStats, MedianAndSpreadOfOddAndEvenRunCounts) {
  struct Case {
    std::vector<double> values;
    Summary expected;
  };
  // The longer cases are out of order, so they pass only if Summarize sorts. The empty case pins
  // the zeros returned for no runs.
  const Case cases[] = {
      {.values = {}, .expected = {.runs = 0, .median = 0, .min = 0, .max = 0}},
      {.values = {7}, .expected = {.runs = 1, .median = 7, .min = 7, .max = 7}},
      {.values = {5, 1, 3}, .expected = {.runs = 3, .median = 3, .min = 1, .max = 5}},
      {.values = {40, 10, 30, 20}, .expected = {.runs = 4, .median = 25, .min = 10, .max = 40}},
  };
  for (const Case& c : cases) {
    const Summary s = Summarize(c.values);
    EXPECT_EQ(s.runs, c.expected.runs);
    EXPECT_DOUBLE_EQ(s.median, c.expected.median);
    EXPECT_DOUBLE_EQ(s.min, c.expected.min);
    EXPECT_DOUBLE_EQ(s.max, c.expected.max);
  }
}

// A refused line fails the test through EXPECT_TRUE but does not stop it: the records read so far
// are still returned.
Records Parse(const std::string& text) {
  std::istringstream in(text);
  Records records;
  std::string error;
  EXPECT_TRUE(ParseRecords(in, records, error)) << error;
  return records;
}

TEST(BenchStats, TargetsJudgeTheMedianOrTheWorstRunOnEitherSide) {
  // Runs 100, 200, 900: median 200, worst high 900, worst low 100.
  const auto judged = [](const std::string& target) {
    // The median run comes first and the lowest last, so picking by position instead of by size
    // would give wrong answers.
    const Records records = Parse(
        "sample\tf\tm\t200\nsample\tf\tm\t900\nsample\tf\tm\t100\ntarget\tf\tm\t" + target + "\n");
    return TargetMet(records.figures.at(0));
  };
  EXPECT_EQ(judged("median\t<=\t200"), true);
  EXPECT_EQ(judged("median\t<=\t199.5"), false);
  EXPECT_EQ(judged("worst\t<=\t899"), false);
  EXPECT_EQ(judged("worst\t<=\t900"), true);
  EXPECT_EQ(judged("worst\t>=\t100"), true);
  EXPECT_EQ(judged("worst\t>=\t101"), false);
  EXPECT_EQ(judged("median\t>=\t201"), false);
  // A figure without runs or without a target is not judged.
  EXPECT_EQ(TargetMet(Parse("target\tf\tm\tmedian\t<=\t1\n").figures.at(0)), std::nullopt);
  EXPECT_EQ(TargetMet(Parse("sample\tf\tm\t1\n").figures.at(0)), std::nullopt);
}

// Samples of "search 1" are split by another figure, and one has a second metric: the six lines
// must make three figures, with the late 5300 joining the first.
TEST(BenchStats, RecordsGroupByFigureInFirstSeenOrderIntoTableAndJson) {
  const Records records = Parse(
      "sample\tsearch 1\twall_ms\t5400\n"
      "sample\tsearch 254\twall_ms\t5500\n"
      "note\tshared machine\n"
      "sample\tsearch 1\twall_ms\t5300\n"
      "sample\tsearch 1\tlisted\t1\n"
      "target\tsearch 1\twall_ms\tmedian\t<=\t5000\n");
  // ASSERT rather than EXPECT, since the lines below index into the figures and must not run with
  // fewer.
  ASSERT_EQ(records.figures.size(), 3u);
  EXPECT_EQ(records.figures[0].values, (std::vector<double>{5400, 5300}));
  EXPECT_EQ(records.figures[1].name, "search 254");
  EXPECT_EQ(records.figures[2].metric, "listed");

  const nlohmann::ordered_json json = ReportJson(records);
  // The mean of 5300 and 5400, which is above the limit of 5000, hence "met" is false below.
  EXPECT_EQ(json["figures"][0]["median"], 5350.0);
  EXPECT_EQ(json["figures"][0]["target"]["op"], "<=");
  EXPECT_EQ(json["figures"][0]["met"], false);
  EXPECT_FALSE(json["figures"][1].contains("met"));
  EXPECT_EQ(json["notes"][0], "shared machine");

  const std::string table = TableText(records);
  // Pins the exact layout: "search 1" is padded to the ten characters of "search 254", and the
  // target to 18.
  EXPECT_NE(table.find("search 1    wall_ms     2    5350.0    5300.0    5400.0  median <= 5000.0"
                       "    NO\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("note: shared machine\n"), std::string::npos);
}

TEST(BenchStats, AnUnreadableLineIsRefusedWithItsNumber) {
  // In turn: trailing text after a number, a missing field, an unknown statistic and an unknown
  // kind of line. The good note put before each makes the refused line number 2.
  for (const char* text :
       {"sample\tf\tm\t12x\n", "sample\tf\tm\n", "target\tf\tm\tmean\t<=\t1\n", "bogus\tline\n"}) {
    std::istringstream in(std::string("note\tok\n") + text);
    Records records;
    std::string error;
    EXPECT_FALSE(ParseRecords(in, records, error)) << text;
    EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kzd::bench

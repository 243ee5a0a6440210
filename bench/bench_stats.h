// The figures of a benchmark run and how they are summed up: each figure is measured several
// times and shown as the median with the spread (lowest and highest run), judged against its
// target, printed as a table and written as JSON.
//
// scripts/bench collects the runs in a plain record file, one entry a line, fields separated
// by tabs:
//   sample  FIGURE  METRIC  VALUE
//   target  FIGURE  METRIC  median|worst  <=|>=  LIMIT
//   note    TEXT
// Figures keep the order of their first line.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace kzd::bench {

struct Summary {
  std::size_t runs = 0;
  double median = 0;  // the mean of the two middle runs when their number is even
  double min = 0;
  double max = 0;
};

// All zero for no values.
Summary Summarize(std::vector<double> values);

struct Target {
  // The median, or the worst run: the highest for an upper limit, the lowest for a lower one.
  bool worstRun = false;
  bool atMost = true;  // "<=" (else ">=")
  double limit = 0;
};

struct Figure {
  std::string name;
  std::string metric;
  std::vector<double> values;
  std::optional<Target> target;
};

struct Records {
  std::vector<std::string> notes;
  std::vector<Figure> figures;
};

// Adds the lines of `in` to `records`. False with the line number and reason in `error` for a
// line it cannot read; the lines before it are kept.
bool ParseRecords(std::istream& in, Records& records, std::string& error);

// Unset without a target or without runs.
std::optional<bool> TargetMet(const Figure& figure);

// One row per figure and metric: runs, median, lowest, highest, target and whether it is met;
// the notes under it.
std::string TableText(const Records& records);

nlohmann::ordered_json ReportJson(const Records& records);

}  // namespace kzd::bench

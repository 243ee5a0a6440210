/*
 * Turns tab-separated records into figures and judges them. ParseRecords splits each line and
 * files its value or target under the figure with the same name and metric, creating that figure
 * on first sight. Summarize and TargetMet work from the stored runs without changing them, and
 * TableText and ReportJson both call these two, so the table and the JSON agree. No summary is
 * cached: it is worked out again on each call.
 */
#include "bench_stats.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace kzd::bench {
namespace {

// Keeps empty fields, so "a\t\tb" gives three, and returns at least one field even for an empty
// line. ParseRecords relies on that when it reads fields[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    // After the last tab, `tab` is npos and the count becomes huge; substr cuts it at the end of
    // the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// Unset for text that stod rejects by throwing, such as an empty field or a value out of range.
std::optional<double> Number(const std::string& text) {
  std::size_t used = 0;
  try {
    const double value = std::stod(text, &used);
    // stod stops at the first character it cannot use: "12x" gives 12 with `used` at 2 of 3, so
    // the whole field is refused.
    return used == text.size() ? std::optional<double>(value) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Finds by name and metric together, or appends a figure without runs or target. The reference
// points into records.figures, so it holds only until the next figure is added; callers use it
// within one statement.
Figure& FigureFor(Records& records, const std::string& name, const std::string& metric) {
  for (Figure& figure : records.figures) {
    if (figure.name == name && figure.metric == metric) {
      return figure;
    }
  }
  records.figures.push_back({name, metric, {}, std::nullopt});
  return records.figures.back();
}

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string TargetText(const Target& target) {
  return std::string(target.worstRun ? "worst " : "median ") + (target.atMost ? "<= " : ">= ") +
         Fixed(target.limit);
}

std::string Padded(const std::string& text, std::size_t width, bool right = false) {
  if (text.size() >= width) {
    return text;
  }
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

// Takes a copy because it sorts: the caller's runs stay in recorded order, which ReportJson writes
// out.
Summary Summarize(std::vector<double> values) {
  Summary summary;
  summary.runs = values.size();
  if (values.empty()) {
    return summary;
  }
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // With four runs `middle` is 2, so the sorted elements 1 and 2 are averaged: 10, 20, 30, 40 give
  // 25.
  summary.median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  summary.min = values.front();
  summary.max = values.back();
  return summary;
}

bool ParseRecords(std::istream& in, Records& records, std::string& error) {
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto fail = [&](const std::string& reason) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    };
    // Blank lines are skipped but still counted, so a reported number matches the line in the
    // file.
    if (line.empty()) {
      continue;
    }
    const std::vector<std::string> fields = SplitTabs(line);
    // The field count is part of the match: a note whose text holds a tab splits into three fields
    // and is refused below.
    if (fields[0] == "note" && fields.size() == 2) {
      records.notes.push_back(fields[1]);
    } else if (fields[0] == "sample" && fields.size() == 4) {
      const std::optional<double> value = Number(fields[3]);
      if (!value) {
        return fail("not a number: \"" + fields[3] + "\"");
      }
      FigureFor(records, fields[1], fields[2]).values.push_back(*value);
    } else if (fields[0] == "target" && fields.size() == 6) {
      const std::optional<double> limit = Number(fields[5]);
      if ((fields[3] != "median" && fields[3] != "worst") ||
          (fields[4] != "<=" && fields[4] != ">=") || !limit) {
        return fail("a target takes median|worst, <=|>= and a number");
      }
      // A later target line for the same figure replaces the earlier one. The target may also come
      // before the first sample, which then joins the figure made here.
      FigureFor(records, fields[1], fields[2]).target =
          Target{fields[3] == "worst", fields[4] == "<=", *limit};
    } else {
      return fail("expected sample, target or note with its fields");
    }
  }
  return true;
}

std::optional<bool> TargetMet(const Figure& figure) {
  if (!figure.target || figure.values.empty()) {
    return std::nullopt;
  }
  const Target& target = *figure.target;
  const Summary summary = Summarize(figure.values);
  // The worst run is the one closest to breaking the limit, so if it passes, the others do too. A
  // run equal to the limit meets it.
  const double judged =
      target.worstRun ? (target.atMost ? summary.max : summary.min) : summary.median;
  return target.atMost ? judged <= target.limit : judged >= target.limit;
}

// Name and metric columns grow with their longest entry, starting from 6, the length of both
// headings. The other widths are fixed and must match the spacing in the heading line.
std::string TableText(const Records& records) {
  std::size_t nameWidth = 6;
  std::size_t metricWidth = 6;
  for (const Figure& figure : records.figures) {
    nameWidth = std::max(nameWidth, figure.name.size());
    metricWidth = std::max(metricWidth, figure.metric.size());
  }
  std::ostringstream out;
  out << Padded("figure", nameWidth) << "  " << Padded("metric", metricWidth) << "  runs"
      << "    median       min       max  target              met\n";
  for (const Figure& figure : records.figures) {
    const Summary summary = Summarize(figure.values);
    const std::optional<bool> met = TargetMet(figure);
    out << Padded(figure.name, nameWidth) << "  " << Padded(figure.metric, metricWidth) << "  "
        << Padded(std::to_string(summary.runs), 4, true) << Padded(Fixed(summary.median), 10, true)
        << Padded(Fixed(summary.min), 10, true) << Padded(Fixed(summary.max), 10, true) << "  "
        << Padded(figure.target ? TargetText(*figure.target) : "", 18) << "  "
        << (met ? (*met ? "yes" : "NO") : "") << "\n";
  }
  for (const std::string& note : records.notes) {
    out << "note: " << note << "\n";
  }
  return out.str();
}

// Unlike the table, "runs" holds the measured values themselves, not their count.
nlohmann::ordered_json ReportJson(const Records& records) {
  nlohmann::ordered_json figures = nlohmann::ordered_json::array();
  for (const Figure& figure : records.figures) {
    const Summary summary = Summarize(figure.values);
    nlohmann::ordered_json entry = {{"figure", figure.name}, {"metric", figure.metric},
                                    {"runs", figure.values}, {"median", summary.median},
                                    {"min", summary.min},    {"max", summary.max}};
    if (figure.target) {
      entry["target"] = {{"statistic", figure.target->worstRun ? "worst" : "median"},
                         {"op", figure.target->atMost ? "<=" : ">="},
                         {"limit", figure.target->limit}};
    }
    // An unjudged figure gets no "met" key at all, so a reader must test for the key before using
    // it.
    if (const std::optional<bool> met = TargetMet(figure)) {
      entry["met"] = *met;
    }
    figures.push_back(std::move(entry));
  }
  return {{"figures", std::move(figures)}, {"notes", records.notes}};
}

}  // namespace kzd::bench

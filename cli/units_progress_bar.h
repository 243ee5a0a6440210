// The progress of a setting of many units: a bar of units done out of units to do, redrawn in
// place on stderr when stderr is a terminal, and nothing at all otherwise, so that a script
// that takes the output gets only the report.
#pragma once

#include <cstdio>
#include <string>

namespace kzd::cli {

class UnitsProgressBar {
 public:
  // Draws the empty bar when `stream` is a terminal.
  UnitsProgressBar(int total, std::FILE* stream);
  ~UnitsProgressBar() { Clear(); }
  UnitsProgressBar(const UnitsProgressBar&) = delete;
  UnitsProgressBar& operator=(const UnitsProgressBar&) = delete;

  void SetDone(int done);
  // Removes the bar, so that what follows starts on a clean line.
  void Clear();

  // "[#####.....]  5/10 units", `width` marks wide.
  static std::string Text(int done, int total, int width);

 private:
  std::FILE* stream_;
  int total_;
  bool shown_ = false;
};

}  // namespace kzd::cli

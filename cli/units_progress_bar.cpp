/*
 * Redraws one line with carriage returns and no line feed. A null stream_ stands for a stream that
 * is no terminal and turns SetDone and Clear into no-ops.
 */
#include "units_progress_bar.h"

#include <unistd.h>

#include <algorithm>

namespace kzd::cli {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

UnitsProgressBar::UnitsProgressBar(int total, std::FILE* stream)
    : stream_(isatty(fileno(stream)) != 0 ? stream : nullptr), total_(total) {
  SetDone(0);
}

std::string UnitsProgressBar::Text(int done, int total, int width) {
  // Rounds down: 29 of 30 units at width 10 gives 290 / 30 = 9 marks, so the bar fills only at the
  // total. A total of 0 skips the division.
  const int marks = total > 0 ? std::clamp(done, 0, total) * width / total : width;
  const std::string count = std::to_string(total);
  std::string doneText = std::to_string(done);
  // Pads the count to the total's digits, so redraws keep one length and Clear's blanks cover
  // them.
  doneText.insert(0, count.size() - std::min(count.size(), doneText.size()), ' ');
  std::string text = "[";
  text.append(static_cast<std::size_t>(marks), '#');
  text.append(static_cast<std::size_t>(width - marks), '.');
  text += "] " + doneText + "/" + count + " units";
  return text;
}

void UnitsProgressBar::SetDone(int done) {
  // With nothing to do there is nothing to show.
  if (stream_ == nullptr || total_ == 0) {
    return;
  }
  std::fprintf(stream_, "\r%s", Text(done, total_, kBarWidth).c_str());
  std::fflush(stream_);
  shown_ = true;
}

void UnitsProgressBar::Clear() {
  if (stream_ == nullptr || !shown_) {
    return;
  }
  // Blanks over the bar, then back to the line's start.
  std::fprintf(stream_, "\r%s\r", std::string(Text(total_, total_, kBarWidth).size(), ' ').c_str());
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace kzd::cli

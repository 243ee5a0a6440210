// A progress view that records what a sequence showed, stamped with the fake clock's time.
// Messages return at once, as if the operator closed them immediately.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "progress_view.h"

namespace kzd::test {

class RecordingProgressView final : public ProgressView {
 public:
  struct Message {
    std::wstring text;
    int kind;
    long long at;
  };

  explicit RecordingProgressView(const FakeClock* clock = nullptr) : clock_(clock) {}

  void SetProgress(int position) override { positions.push_back(position); }
  void ShowMessage(const std::wstring& text, int kind) override {
    messages.push_back({text, kind, Now()});
  }
  void End(int result) override {
    endResult = result;
    endedAt = Now();
  }

  std::vector<int> positions;
  std::vector<Message> messages;
  std::optional<int> endResult;
  long long endedAt = -1;

 private:
  long long Now() const { return clock_ != nullptr ? clock_->Now() : 0; }
  const FakeClock* clock_;
};

}  // namespace kzd::test

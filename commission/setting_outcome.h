// How one unit's setting ended, and the progress view that keeps the message it ended with.
#pragma once

#include <optional>
#include <string>

#include "progress_view.h"
#include "setting_sequence.h"

namespace kzd {

struct UnitSettingOutcome {
  SettingResult result = SettingResult::kRunning;
  // The step the setting was abandoned at; the result is then kRunning.
  std::optional<int> interruptedAt;
  // What the message box would show at the end: "The setting is completed" or the failure.
  std::wstring message;
};

// Passes everything on and keeps the last message, which is the outcome's.
class KeepingProgressView final : public ProgressView {
 public:
  explicit KeepingProgressView(ProgressView& shown) : shown_(shown) {}
  void SetProgress(int position) override { shown_.SetProgress(position); }
  void ShowMessage(const std::wstring& text, int kind) override {
    lastMessage = text;
    shown_.ShowMessage(text, kind);
  }
  void End(int result) override {
    ended = true;
    shown_.End(result);
  }

  std::wstring lastMessage;
  bool ended = false;

 private:
  ProgressView& shown_;
};

}  // namespace kzd

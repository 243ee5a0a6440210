// The command line's progress view: no bar, each message on stderr with the text the message
// box would show, and the end result kept for the caller.
#pragma once

#include <optional>
#include <string>

#include "progress_view.h"

namespace kzd {

class ConsoleProgressView final : public ProgressView {
 public:
  void SetProgress(int) override {}
  void ShowMessage(const std::wstring& text, int kind) override;
  void End(int result) override { endResult = result; }

  std::optional<int> endResult;
  std::wstring lastMessage;
  int lastKind = 0;
};

}  // namespace kzd

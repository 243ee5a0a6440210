// A form message sink that records what the setting form showed. Messages return at once, as
// if the operator closed them immediately.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "form_messages.h"

namespace kzd::test {

class RecordingFormMessages final : public FormMessages {
 public:
  void ShowMessage(const std::wstring& text, int kind) override { shown.emplace_back(text, kind); }
  void ShowTargetTxWarning() override { ++warnings; }

  std::vector<std::pair<std::wstring, int>> shown;
  int warnings = 0;
};

}  // namespace kzd::test

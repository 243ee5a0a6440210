// The command line's side of the setting form: what the dialog would show in a message box is
// printed on stderr, the several-TX warning included.
#pragma once

#include "form_messages.h"

namespace kzd {

class ConsoleFormMessages final : public FormMessages {
 public:
  void ShowMessage(const std::wstring& text, int kind) override;
  void ShowTargetTxWarning() override;
};

}  // namespace kzd

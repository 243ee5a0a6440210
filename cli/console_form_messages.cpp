#include "console_form_messages.h"

#include "ansi_text.h"
#include "cli_output.h"

namespace kzd {

void CConsoleFormMessages::ShowMessage(const std::wstring& text, int) {
  cli::PrintMessage(Utf8FromWide(text));
}

void CConsoleFormMessages::ShowTargetTxWarning() {
  // The text ends with a line break that only makes room in the box.
  std::wstring text = kTargetTxWarningText;
  while (!text.empty() && text.back() == L'\n') {
    text.pop_back();
  }
  cli::PrintMessage(Utf8FromWide(text));
}

}  // namespace kzd

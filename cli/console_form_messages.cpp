#include "console_form_messages.h"

#include "ansi_text.h"
#include "cli_output.h"

namespace kzd {

void ConsoleFormMessages::ShowMessage(const std::wstring& text, int) {
  cli::PrintMessage(Utf8FromWide(text));
}

void ConsoleFormMessages::ShowTargetTxWarning() {
  // The text ends with a line break that only makes room in the box.
  std::wstring text = kTargetTxWarningText;
  while (!text.empty() && text.back() == L'\n') {
    text.pop_back();
  }
  cli::PrintMessage(Utf8FromWide(text));
}

}  // namespace kzd

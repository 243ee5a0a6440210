/*
 * Keeps the newest message and its kind for the caller, then prints the text.
 */
#include "console_progress_view.h"

#include "ansi_text.h"
#include "cli_output.h"

namespace kzd {

void ConsoleProgressView::ShowMessage(const std::wstring& text, int kind) {
  lastMessage = text;
  lastKind = kind;
  cli::PrintMessage(Utf8FromWide(text));
}

}  // namespace kzd

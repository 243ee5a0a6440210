#include "console_progress_view.h"

#include <iostream>

#include "ansi_text.h"

namespace kzd {

void CConsoleProgressView::ShowMessage(const std::wstring& text, int kind) {
  lastMessage = text;
  lastKind = kind;
  std::cerr << Utf8FromWide(text) << '\n';
}

}  // namespace kzd

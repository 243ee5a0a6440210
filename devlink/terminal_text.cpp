#include "terminal_text.h"

#include <cstdio>

#include "ansi_text.h"

namespace kzd {

namespace {

bool IsControl(wchar_t ch) {
  return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F);
}

}  // namespace

std::string TerminalText(std::wstring_view text) {
  std::string out;
  std::size_t plainStart = 0;
  const auto flushPlain = [&](std::size_t end) {
    out += Utf8FromWide(text.substr(plainStart, end - plainStart));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t ch = text[i];
    if (ch == L'\\') {
      flushPlain(i);
      out += "\\\\";
      plainStart = i + 1;
    } else if (IsControl(ch)) {
      flushPlain(i);
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned int>(ch));
      out += escaped;
      plainStart = i + 1;
    }
  }
  flushPlain(text.size());
  return out;
}

}  // namespace kzd

/*
 * Turns wide text or raw bytes into UTF-8 without raw control characters. Both entry points share
 * the same rules: IsControl picks what to escape, AppendEscaped writes it, and a backslash is
 * doubled. The wide path copies whole runs of plain characters through Utf8FromWide, while the
 * byte path decodes one sequence at a time.
 */
#include "terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "ansi_text.h"

namespace kzd {

namespace {

bool IsControl(std::uint32_t ch) {
  return ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F);
}

void AppendEscaped(std::string& out, std::uint32_t value) {
  // Two digits are enough, as callers pass single bytes or control codes up to 0x9F.
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned int>(value));
  out += escaped;
}

// The length of the valid UTF-8 sequence that starts at `at`, with its code point; 0 when the
// byte there starts none (a stray continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF or a sequence cut short).
std::size_t Utf8Sequence(std::string_view bytes, std::size_t at, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 1;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0u) != 0x80u) {
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  // E0 80 80 passes the continuation test but decodes to 0, below the minimum 0x800, and is
  // refused here.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return length;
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
    } else if (IsControl(static_cast<std::uint32_t>(ch))) {
      flushPlain(i);
      AppendEscaped(out, static_cast<std::uint32_t>(ch));
      plainStart = i + 1;
    }
  }
  flushPlain(text.size());
  return out;
}

std::string TerminalTextOfUtf8(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8Sequence(bytes, at, code);
    if (length == 0) {
      // Moving on by one byte lets decoding resume right after the bad one: C3 41 becomes \xC3
      // followed by A.
      AppendEscaped(out, static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    if (code == '\\') {
      out += "\\\\";
    } else if (IsControl(code)) {
      // The code point is escaped, not its bytes: C2 9B comes out as \x9B, just as a stray byte 9B
      // does.
      AppendEscaped(out, code);
    } else {
      out.append(bytes.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace kzd

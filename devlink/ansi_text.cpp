/*
 * Converts between Windows-1252 bytes, wide text and UTF-8. One table serves both directions of
 * the code page: decoding indexes it by byte, encoding searches it for the character. Input that
 * cannot be converted yields a replacement, '?' in Windows-1252 and U+FFFD in the Unicode
 * conversions, so none of them reports failure.
 */
#include "ansi_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kzd {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

wchar_t DecodeByte(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    return static_cast<wchar_t>(kHighControls[byte - 0x80]);
  }
  return static_cast<wchar_t>(byte);
}

// The caller must have replaced surrogates and values past U+10FFFF. As an example, U+00E9 takes
// two bytes: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::wstring WideFromAnsi(const char* bytes, std::size_t maxLength) {
  std::wstring text;
  // The limit is tested before the byte is read, so a field filled to its end without a 0 byte is
  // not overrun.
  for (std::size_t i = 0; i < maxLength && bytes[i] != '\0'; ++i) {
    text += DecodeByte(static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

std::wstring WideFromAscii(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string AnsiFromWide(std::wstring_view text) {
  std::string bytes;
  for (const wchar_t ch : text) {
    char encoded = '?';
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
      encoded = static_cast<char>(ch);
    } else {
      // The position found gives the byte back: U+20AC is entry 0 and becomes 0x80. U+0080 is not
      // in the table, so it stays '?'.
      for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (static_cast<wchar_t>(kHighControls[i]) == ch) {
          encoded = static_cast<char>(0x80 + i);
          break;
        }
      }
    }
    bytes += encoded;
  }
  return bytes;
}

std::string Utf8FromWide(std::wstring_view text) {
  std::string out;
  for (const wchar_t ch : text) {
    auto code = static_cast<std::uint32_t>(ch);
    // Each wchar_t is taken as a whole code point, so surrogates are not paired: each one becomes
    // its own U+FFFD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = lead;
    // The smallest code that needs this sequence length; anything below it is an overlong form.
    std::uint32_t minimum = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      code = lead & 0x07;
      minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      code = lead & 0x0F;
      minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      code = lead & 0x1F;
      minimum = 0x80;
    } else if (lead >= 0x80) {
      out += static_cast<wchar_t>(0xFFFD);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    bool valid = true;
    for (; taken <= extra; ++taken) {
      if (i + taken >= text.size() ||
          (static_cast<unsigned char>(text[i + taken]) & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      // E2 82 AC starts with code 2, then gives 2 * 64 + 2 = 130 and 130 * 64 + 44 = 8364, which
      // is U+20AC.
      code = (code << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (!valid || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += static_cast<wchar_t>(0xFFFD);
      // In a cut sequence, taken stops at the byte that did not fit, which is then read as a new
      // lead: E2 82 'B' gives U+FFFD and keeps the B. A complete but forbidden sequence is skipped
      // whole.
      i += valid ? taken : std::max<std::size_t>(taken, 1);
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += taken;
  }
  return out;
}

}  // namespace kzd

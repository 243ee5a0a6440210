// Text conversions at the edge of the wire: a unit's name and version travel as bytes in the
// Windows-1252 code page; the screen shows wide-character text and the command line UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kzd {

// Decodes Windows-1252 bytes up to the first 0 byte or maxLength. Every byte decodes; the five
// bytes the code page leaves unassigned map to the C1 control of the same value.
std::wstring WideFromAnsi(const char* bytes, std::size_t maxLength);

// Encodes wide text in Windows-1252; characters the code page lacks become '?'.
std::string AnsiFromWide(std::wstring_view text);

// Wide text of plain ASCII text (addresses and other texts the tool makes itself).
std::wstring WideFromAscii(std::string_view text);

// UTF-8 of wide text, for the command line and JSON.
std::string Utf8FromWide(std::wstring_view text);

// Wide text of UTF-8 from the command line or JSON; a malformed sequence becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

}  // namespace kzd

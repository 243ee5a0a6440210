/*
 * Checks the code page and UTF-8 conversions against fixed texts, and sends each nonzero byte
 * through decoding and encoding to show that nothing is lost.
 */
#include "ansi_text.h"

#include <gtest/gtest.h>

namespace kzd {
namespace {

TEST(AnsiText, DecodesUpToTheFirstZeroOrTheLimit) {
  // The X behind the 0 byte must not show up in the result.
  const char name[17] = "KZD-01 STAGE L\0X";
  EXPECT_EQ(WideFromAnsi(name, 16), L"KZD-01 STAGE L");
  const char full[17] = "ABCDEFGHIJKLMNOP";
  EXPECT_EQ(WideFromAnsi(full, 16), L"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(WideFromAnsi("1.23", 4), L"1.23");
}

TEST(AnsiText, EveryByteDecodesAndTheHighRangeFollowsTheCodePage) {
  const char bytes[] = {'\x80', '\xE9', '\x9F', '\x81'};
  EXPECT_EQ(WideFromAnsi(bytes, 4), std::wstring(L"\u20AC\u00E9\u0178\u0081"));
  // Starts at 1 because a 0 byte ends the text and would decode to nothing.
  for (int b = 1; b < 256; ++b) {
    const char one = static_cast<char>(b);
    const std::wstring decoded = WideFromAnsi(&one, 1);
    ASSERT_EQ(decoded.size(), 1u) << b;
    EXPECT_EQ(AnsiFromWide(decoded), std::string(1, one)) << b;
  }
  EXPECT_EQ(AnsiFromWide(L"\u4E00"), "?");
}

TEST(AnsiText, Utf8) {
  EXPECT_EQ(Utf8FromWide(L"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(WideFromUtf8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
            std::wstring(L"A\u00E9\u20AC\U0001F600"));
  // A stray continuation byte, a cut sequence, an overlong form and a surrogate.
  EXPECT_EQ(WideFromUtf8("\x80"
                         "A"
                         "\xE2\x82"
                         "B"
                         "\xC0\xAF"
                         "\xED\xA0\x80"),
            std::wstring(L"\uFFFDA\uFFFDB\uFFFD\uFFFD\uFFFD"));
}

}  // namespace
}  // namespace kzd

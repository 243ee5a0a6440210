/*
 * Pins the keystroke filter, the whole-name check and the padding, with inputs at the borders of
 * the accepted characters and of the length limit.
 */
#include "name_entry.h"

#include <gtest/gtest.h>

namespace kzd {
namespace {

TEST(FilterNameKey, CapitalsDigitsBlankAndTheListedSymbolsPass) {
  for (const wchar_t key : std::wstring(L"AZ09 !#$&()+-=[]_@\b\t\r")) {
    EXPECT_EQ(FilterNameKey(key), key) << static_cast<int>(key);
  }
  EXPECT_EQ(FilterNameKey(L'a'), L'A');
  EXPECT_EQ(FilterNameKey(L'z'), L'Z');
  // Line feed is refused although carriage return passes, and the small e with acute is not turned
  // into its capital, which is refused as well.
  for (const wchar_t key : std::wstring(L".,%*/:;\"'\n\u00e9\u00c9")) {
    EXPECT_EQ(FilterNameKey(key), std::nullopt) << static_cast<int>(key);
  }
}

TEST(TypedName, AcceptsWhatTheEditWouldHoldAndRefusesTheRest) {
  EXPECT_EQ(TypedName(L"kzd-01 room@2"), L"KZD-01 ROOM@2");
  EXPECT_EQ(TypedName(L""), L"");
  EXPECT_EQ(TypedName(L"ABCDEFGHIJKLMNOP"), L"ABCDEFGHIJKLMNOP");
  // Seventeen characters, one over the limit.
  EXPECT_EQ(TypedName(L"ABCDEFGHIJKLMNOPQ"), std::nullopt);
  EXPECT_EQ(TypedName(L"A.B"), std::nullopt);
  EXPECT_EQ(TypedName(L"A\tB"), std::nullopt);
}

TEST(PadName, PadsWithBlanksToSixteen) {
  EXPECT_EQ(PadName(L"AB"), L"AB" + std::wstring(14, L' '));
  EXPECT_EQ(PadName(L""), std::wstring(16, L' '));
  EXPECT_EQ(PadName(L"ABCDEFGHIJKLMNOP"), L"ABCDEFGHIJKLMNOP");
}

}  // namespace
}  // namespace kzd

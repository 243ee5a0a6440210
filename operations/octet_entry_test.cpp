/*
 * Checks how octet texts are read, packed into addresses, filtered by key and answered with
 * warnings. Reading and warnings are driven by tables, and a failing row prints its text so it can
 * be found. Messages are compared whole, so a changed word or line break in the rules fails here.
 */
#include "octet_entry.h"

#include <gtest/gtest.h>

#include <climits>

namespace kzd {
namespace {

TEST(ReadDecimal, ReadsLikeTheEditsDo) {
  // "12a3" and "a12" show that reading stops at the first character that is no digit, giving 12
  // and 0. The last two rows lie outside the int range on either side and must stop at its limits.
  const struct {
    const wchar_t* text;
    int value;
  } cases[] = {
      {L"", 0},
      {L"0", 0},
      {L"223", 223},
      {L"  12", 12},
      {L"+7", 7},
      {L"-1", -1},
      {L"12a3", 12},
      {L"a12", 0},
      {L"99999999999", INT_MAX},
      {L"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadDecimal(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

TEST(OctetsToAddress, TakesTheLowEightBitsOfEachOctetFirstOctetHighest) {
  // 300 is 0x12C, of which 0x2C stays; 192, 168 and 1 are 0xC0, 0xA8 and 0x01.
  EXPECT_EQ(OctetsToAddress({L"192", L"168", L"1", L"300"}), 0xC0A8012Cu);
  // An empty octet counts as 0, and a leading zero does not mean octal: "010" is ten, 0x0A.
  EXPECT_EQ(OctetsToAddress({L"", L"010", L"0", L"255"}), 0x000A00FFu);
  std::array<std::wstring, 4> octets;
  AddressToOctets(0xFFFFFF00u, octets);
  EXPECT_EQ(octets, (std::array<std::wstring, 4>{L"255", L"255", L"255", L"0"}));
}

TEST(OctetKeyPasses, OnlyDigitsAndEditingKeys) {
  for (const wchar_t key : std::wstring(L"0123456789\b\t\r")) {
    EXPECT_TRUE(OctetKeyPasses(key)) << static_cast<int>(key);
  }
  // Blank, signs and line feed are refused as keys, although ReadDecimal takes them at the start
  // of a text.
  for (const wchar_t key : std::wstring(L"a.- +\n")) {
    EXPECT_FALSE(OctetKeyPasses(key)) << static_cast<int>(key);
  }
}

TEST(OctetEntryMessage, RangesAndExactMessagesPerEdit) {
  // The message tails are spelled out again here instead of being shared with the code under test,
  // so a change of wording there is noticed.
  const std::wstring msbyteRange =
      L" is not a valid entry. Please specify a value between 1 and 223.";
  const std::wstring lsbyteRange =
      L" is not a valid entry. Please specify a value between 1 and 254.";
  const std::wstring middleRange =
      L" is not a valid entry. Please specify a value between 0 and 255.";
  // Edits 0 and 3 are tried at both ends of their range and one step outside each. The others
  // share the 0 to 255 rule, which is why 255 passes in edit 4 but not in edit 3.
  const struct {
    int octet;
    const wchar_t* text;
    std::optional<std::wstring> message;
  } cases[] = {
      {.octet = 0, .text = L"0", .message = L"IP Address MSByte Error\n0" + msbyteRange},
      {.octet = 0, .text = L"224", .message = L"IP Address MSByte Error\n224" + msbyteRange},
      {.octet = 0, .text = L"223", .message = std::nullopt},
      {.octet = 0, .text = L"1", .message = std::nullopt},
      {.octet = 0,
       .text = L"",
       .message = L"IP Address MSByte Error\nPlease specify a value between 1 and 223."},
      {.octet = 1, .text = L"256", .message = L"256" + middleRange},
      {.octet = 2, .text = L"0", .message = std::nullopt},
      {.octet = 2, .text = L"", .message = L"Please specify a value between 0 and 255."},
      {.octet = 3, .text = L"255", .message = L"IP Address LSByte Error\n255" + lsbyteRange},
      {.octet = 3, .text = L"0", .message = L"IP Address LSByte Error\n0" + lsbyteRange},
      {.octet = 3, .text = L"254", .message = std::nullopt},
      {.octet = 3, .text = L"1", .message = std::nullopt},
      {.octet = 3,
       .text = L"",
       .message = L"IP Address LSByte Error\nPlease specify a value between 1 and 254."},
      {.octet = 4, .text = L"255", .message = std::nullopt},
      {.octet = 7, .text = L"0", .message = std::nullopt},
      {.octet = 7, .text = L"999", .message = L"999" + middleRange},
      {.octet = 5, .text = L"", .message = L"Please specify a value between 0 and 255."},
      // Typed text is data in the message, never a format.
      {.octet = 0, .text = L"%n", .message = L"IP Address MSByte Error\n%n" + msbyteRange},
      // Texts as typed, leading zeros included.
      {.octet = 3, .text = L"007", .message = std::nullopt},
      {.octet = 0, .text = L"000", .message = L"IP Address MSByte Error\n000" + msbyteRange},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OctetEntryMessage(c.octet, c.text), c.message)
        << "octet " << c.octet << " text \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace kzd

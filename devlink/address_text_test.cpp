/*
 * Checks the address texts in both directions, with tables of accepted and refused inputs. Results
 * of the IPv4 parser are compared with inet_addr, but only for texts that should parse.
 */
#include "address_text.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace kzd {
namespace {

TEST(AddressTextTest, MacAndDottedTexts) {
  const std::array<std::uint8_t, kMacSize> mac = {0x02, 0x1B, 0x21, 0x0A, 0xB0, 0xFF};
  EXPECT_EQ(MacText(mac), "02:1B:21:0A:B0:FF");
  EXPECT_EQ(DottedText(inet_addr("192.168.1.20")), "192.168.1.20");
  EXPECT_EQ(DottedText(0xFFFFFFFFu), "255.255.255.255");
}

TEST(AddressTextTest, ParseTakesOnlyFourDecimalOctets) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"10.0.0.1", true},   {"255.255.255.255", true}, {"0.0.0.0", true},    {"256.1.1.1", false},
      {"10.1", false},      {"1.2.3.4.5", false},      {"010.0.0.1", false}, {"0x0A.0.0.1", false},
      {"10.0.0.1 ", false}, {"a.b.c.d", false},        {"", false},          {"10..0.1", false},
      {"10.0.0.1.", false}, {"1111.0.0.1", false},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseDottedAddress(c.text);
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed) {
      EXPECT_EQ(*parsed, inet_addr(c.text)) << c.text;
    }
  }
}

TEST(AddressTextTest, ParseMacTakesSixHexBytesWithOneKindOfSeparator) {
  using Mac = std::array<std::uint8_t, kMacSize>;
  const Mac unit = {0x02, 0x00, 0x00, 0x01, 0xB2, 0xFF};
  EXPECT_EQ(ParseMacText("02:00:00:01:B2:FF"), unit);
  EXPECT_EQ(ParseMacText("02-00-00-01-b2-ff"), unit);
  // "2:00:00:01:B2:FFF" has the right length of 17, so it is the separator check that must refuse
  // it; the mixed separators and the G also get past the length check.
  for (const char* bad : {"02:00:00:01:B2", "02:00:00:01:B2:FF:", "02:00-00:01:B2:FF",
                          "2:00:00:01:B2:FFF", "02:00:0G:01:B2:FF", "02 00 00 01 B2 FF", ""}) {
    EXPECT_FALSE(ParseMacText(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kzd

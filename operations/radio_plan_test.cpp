/*
 * Checks two lookups of the radio plan with tables of cases: the default channel set of a band
 * code, and the band code picked from several checked boxes.
 */
#include "radio_plan.h"

#include <gtest/gtest.h>

namespace kzd {
namespace {

// The cases name all thirteen band codes that ChannelGroupOf lists, plus 0 and 0x1F, which fall to
// its default and so have no channel set. A band code added there needs a case here.
TEST(DefaultRemoteCh, GroupsOfBandCodes) {
  const struct {
    std::uint8_t band;
    std::optional<std::uint8_t> channels;
  } cases[] = {
      {.band = 6, .channels = 0x06},
      {.band = 105, .channels = 0x06},
      {.band = 23, .channels = 0x02},
      {.band = 29, .channels = 0x02},
      {.band = 101, .channels = 0x02},
      {.band = 36, .channels = 0x04},
      {.band = 44, .channels = 0x04},
      {.band = 24, .channels = 0x07},
      {.band = 40, .channels = 0x07},
      {.band = 48, .channels = 0x07},
      {.band = 110, .channels = 0x07},
      {.band = 114, .channels = 0x07},
      {.band = 132, .channels = 0x07},
      {.band = 0, .channels = std::nullopt},
      {.band = 0x1F, .channels = std::nullopt},
  };
  for (const auto& c : cases) {
    // A std::uint8_t would print as a character, so the band is widened to int for the message.
    EXPECT_EQ(DefaultRemoteCh(c.band), c.channels) << "band " << int{c.band};
  }
}

// Location 0 has every box checked and still gives 0, because an unknown location is turned away
// before the search starts.
TEST(FirstCheckedBandCode, SearchesJapanAndEuropeInTheirOwnOrder) {
  const struct {
    int location;
    std::array<bool, kTargetTxBoxCount> checked;
    std::uint8_t band;
  } cases[] = {
      // JAB/JB is found before WH
      {.location = 1, .checked = {false, false, true, true, false}, .band = 6},
      {.location = 1, .checked = {true, false, true, false, true}, .band = 101},
      {.location = 1, .checked = {false, false, true, false, true}, .band = 110},
      // CE6267 is found before CE4248
      {.location = 3, .checked = {false, true, false, true, false}, .band = 36},
      {.location = 3, .checked = {false, false, true, false, false}, .band = 48},
      {.location = 2, .checked = {false, true, true, false, false}, .band = 23},
      {.location = 4, .checked = {true, false, false, false, false}, .band = 132},
      // boxes North America does not have
      {.location = 2, .checked = {false, false, false, true, true}, .band = 0},
      {.location = 0, .checked = {true, true, true, true, true}, .band = 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstCheckedBandCode(c.location, c.checked), c.band) << "location " << c.location;
  }
}

}  // namespace
}  // namespace kzd

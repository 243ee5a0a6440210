#include "radio_plan.h"

#include <gtest/gtest.h>

namespace kzd {
namespace {

TEST(DefaultRemoteCh, GroupsOfBandCodes) {
  const struct {
    std::uint8_t band;
    std::optional<std::uint8_t> channels;
  } cases[] = {
      {6, 0x06},   {105, 0x06}, {23, 0x02},  {29, 0x02},        {101, 0x02},
      {36, 0x04},  {44, 0x04},  {24, 0x07},  {40, 0x07},        {48, 0x07},
      {110, 0x07}, {114, 0x07}, {132, 0x07}, {0, std::nullopt}, {0x1F, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultRemoteCh(c.band), c.channels) << "band " << int{c.band};
  }
}

TEST(FirstCheckedBandCode, SearchesJapanAndEuropeInTheirOwnOrder) {
  const struct {
    int location;
    std::array<bool, kTargetTxBoxCount> checked;
    std::uint8_t band;
  } cases[] = {
      {1, {false, false, true, true, false}, 6},  // JAB/JB is found before WH
      {1, {true, false, true, false, true}, 101},
      {1, {false, false, true, false, true}, 110},
      {3, {false, true, false, true, false}, 36},  // CE6267 is found before CE4248
      {3, {false, false, true, false, false}, 48},
      {2, {false, true, true, false, false}, 23},
      {4, {true, false, false, false, false}, 132},
      {2, {false, false, false, true, true}, 0},  // boxes North America does not have
      {0, {true, true, true, true, true}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstCheckedBandCode(c.location, c.checked), c.band) << "location " << c.location;
  }
}

}  // namespace
}  // namespace kzd

/*
 * Answers questions about the radio plan from constant tables and keeps no state. kBoxPlans drives
 * what the form shows and edits, while kCommitTable separately decides what OK makes of a checked
 * box, so a changed band code has to be entered in both. Channel sets follow from the band code
 * alone, through ChannelGroupOf. Locations count from 1 and boxes from 0, so a location is checked
 * before location - 1 is used as an index.
 */
#include "radio_plan.h"

namespace kzd {

namespace {

// Per location 1 to 4, per box: caption and band code (0: no band, the box is hidden).
struct BoxPlan {
  const wchar_t* caption;
  std::uint8_t bandCode;
};

constexpr std::array<std::array<BoxPlan, kTargetTxBoxCount>, 4> kBoxPlans = {{
    {{{L"WL", 101}, {L"WM", 105}, {L"WH", 110}, {L"JAB/JB", 6}, {L"1.2G", 114}}},
    {{{L"U1424", 29}, {L"U3040", 23}, {L"U4250", 24}, {L"", 0}, {L"", 0}}},
    {{{L"CE3338", 44}, {L"CE4248", 40}, {L"CE5157", 48}, {L"CE6267", 36}, {L"", 0}}},
    {{{L"CN2935", 132}, {L"", 0}, {L"", 0}, {L"", 0}, {L"", 0}}},
}};

// Box order in which the Target TX rules look for the first checked box.
constexpr std::array<std::array<int, kTargetTxBoxCount>, 4> kSearchOrder = {{
    {0, 1, 3, 2, 4},
    {0, 1, 2, -1, -1},
    {0, 3, 1, 2, -1},
    {0, -1, -1, -1, -1},
}};

// What OK makes of each box: a band code, kBitOnly (Target TX bit, band code kept) or kNothing.
// Column 4 stands for every location outside 1 to 4.
constexpr int kBitOnly = 0;
// The band codes in the table run from 6 to 132, so 0 and -1 are free as markers. The -1 is why
// the table holds int and not std::uint8_t.
constexpr int kNothing = -1;
constexpr std::array<std::array<int, 5>, kTargetTxBoxCount> kCommitTable = {{
    {101, 29, 44, 132, kBitOnly},
    {105, 23, 40, kBitOnly, kBitOnly},
    {110, 24, 48, kBitOnly, kBitOnly},
    {6, kNothing, 36, kBitOnly, kBitOnly},
    {114, kNothing, kNothing, kBitOnly, kNothing},
}};

bool KnownLocation(int location) {
  return location >= 1 && location <= 4;
}

bool ValidBox(int box) {
  return box >= 0 && box < kTargetTxBoxCount;
}

}  // namespace

const wchar_t* TargetTxCaption(int location, int box) {
  if (!KnownLocation(location) || !ValidBox(box)) {
    return L"";
  }
  return kBoxPlans[location - 1][box].caption;
}

const wchar_t* TemplateTargetTxCaption(int box) {
  return TargetTxCaption(1, box);
}

bool TargetTxBoxShown(int location, int box) {
  return EditingBandCode(location, box).has_value();
}

std::optional<std::uint8_t> EditingBandCode(int location, int box) {
  if (!KnownLocation(location) || !ValidBox(box) || kBoxPlans[location - 1][box].bandCode == 0) {
    return std::nullopt;
  }
  return kBoxPlans[location - 1][box].bandCode;
}

std::uint8_t FirstCheckedBandCode(int location,
                                  const std::array<bool, kTargetTxBoxCount>& checked) {
  if (!KnownLocation(location)) {
    return 0;
  }
  // -1 fills the unused places and must be tested before it can index checked. In location 3 with
  // boxes 1 and 3 checked, the order 0, 3, 1, 2 meets box 3 first and gives 36, not 40.
  for (const int box : kSearchOrder[location - 1]) {
    if (box >= 0 && checked[box]) {
      return kBoxPlans[location - 1][box].bandCode;
    }
  }
  return 0;
}

// A box without a band can still set its bit: location 4, box 2 keeps the band code and sets the
// bit, while location 2, box 3 does neither.
CommitBoxEffect CommitEffect(int location, int box) {
  if (!ValidBox(box)) {
    return {};
  }
  const int entry = kCommitTable[box][KnownLocation(location) ? location - 1 : 4];
  if (entry == kNothing) {
    return {};
  }
  if (entry == kBitOnly) {
    return {std::nullopt, true};
  }
  return {static_cast<std::uint8_t>(entry), true};
}

ChannelGroup ChannelGroupOf(std::uint8_t bandCode) {
  switch (bandCode) {
    case 36:
    case 44:
      return ChannelGroup::kCh24;
    case 24:
    case 40:
    case 48:
    case 110:
    case 114:
    case 132:
      return ChannelGroup::kAll;
    case 23:
    case 29:
    case 101:
      return ChannelGroup::kCh19;
    case 6:
    case 105:
      return ChannelGroup::kCh19Ch24;
    default:
      return ChannelGroup::kNone;
  }
}

// The bits add up: 0x02 is CH19 and 0x04 is CH24, so band code 105, in the group of both, gives
// 0x06.
std::optional<std::uint8_t> DefaultRemoteCh(std::uint8_t bandCode) {
  switch (ChannelGroupOf(bandCode)) {
    case ChannelGroup::kCh24:
      return 0x04;
    case ChannelGroup::kAll:
      return 0x07;
    case ChannelGroup::kCh19:
      return 0x02;
    case ChannelGroup::kCh19Ch24:
      return 0x06;
    case ChannelGroup::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace kzd

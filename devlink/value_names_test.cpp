/*
 * Checks the code-to-text functions against literal expected texts, so a changed table entry or a
 * shifted index shows up as a mismatch. The cases cover known codes, values just outside the valid
 * ranges, and bit sets with unnamed bits. They also pin down the difference between an empty list
 * and "Undefined".
 */
#include "value_names.h"

#include <gtest/gtest.h>

namespace kzd {
namespace {

// Holds std::wstring on both sides so that the texts are compared by content; wide literals alone
// would compare as pointers.
struct NameCase {
  std::wstring actual;
  std::wstring expected;
};

TEST(ValueNames, BandTable) {
  const NameCase cases[] = {
      {BandName(6), L"JAB/JB"},
      {BandName(23), L"U3040"},
      {BandName(24), L"U4250"},
      {BandName(29), L"U1424"},
      {BandName(36), L"CE6267"},
      {BandName(40), L"CE4248"},
      {BandName(44), L"CE3338"},
      {BandName(48), L"CE5157"},
      {BandName(101), L"WL"},
      {BandName(105), L"WM"},
      {BandName(110), L"WH"},
      {BandName(114), L"1.2G"},
      {BandName(132), L"CN2935"},
      {BandName(0), L"Undefined"},
      {BandName(255), L"Undefined"},
      {BandName(366), L"WH"},  // only the low 8 bits count
      {BandLocationName(114), L"Japan"},
      {BandLocationName(132), L"China"},
      {BandLocationName(29), L"North America"},
      {BandLocationName(48), L"Europe"},
      {BandLocationName(7), L"Undefined"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

// 0 and 5 lie directly outside the valid range of 1 to 4 and test both ends of the check.
TEST(ValueNames, Locations) {
  EXPECT_EQ(LocationName(1), L"Japan");
  EXPECT_EQ(LocationName(2), L"North America");
  EXPECT_EQ(LocationName(3), L"Europe");
  EXPECT_EQ(LocationName(4), L"China");
  EXPECT_EQ(LocationName(0), L"Undefined");
  EXPECT_EQ(LocationName(5), L"Undefined");
}

TEST(ValueNames, TargetTxLists) {
  // 0x1F and 0xFF give the same list for location 2, since its bits 3 and 4 have no name and
  // higher bits are ignored. With no bits set, location 5 still gives "Undefined" while location 1
  // gives an empty text.
  const NameCase cases[] = {
      {TargetTxList(0x1F, 1), L"WL,WM,WH,JAB/JB,1.2G"},
      {TargetTxList(0x1F, 2), L"U1424,U3040,U4250"},
      {TargetTxList(0xFF, 2), L"U1424,U3040,U4250"},
      {TargetTxList(0x0A, 3), L"CE4248,CE6267"},
      {TargetTxList(0x03, 4), L"CN2935,WM"},
      {TargetTxList(0x02, 4), L"WM"},
      {TargetTxList(0x1F, 0), L"Undefined"},
      {TargetTxList(0x00, 5), L"Undefined"},
      {TargetTxList(0x00, 1), L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

TEST(ValueNames, RemoteChLists) {
  EXPECT_EQ(RemoteChList(0x06), L"CH19,CH24");
  EXPECT_EQ(RemoteChList(0x07), L"CH14,CH19,CH24");
  EXPECT_EQ(RemoteChList(0x01), L"CH14");
  // Bit 3 has no channel, so it reads the same as no bits at all.
  EXPECT_EQ(RemoteChList(0x08), L"");
  EXPECT_EQ(RemoteChList(0x00), L"");
}

}  // namespace
}  // namespace kzd

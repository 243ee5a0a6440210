/*
 * Checks the table's contents, order and lookup against masks computed by shifting, independently
 * of the dotted texts it is parsed from.
 */
#include "netmask_table.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

namespace kzd {
namespace {

// Complete before anything runs: usable in constant expressions.
static_assert(IsNetmaskInTable(0xFFFFFF00u));

// Takes lengths 1 to 32, since 0 would shift by the full width, which is undefined. 24 shifts by 8
// and gives 0xFFFFFF00.
std::uint32_t MaskOfPrefix(int length) {
  return ~std::uint32_t{0} << (32 - length);
}

TEST(NetmaskTableTest, HoldsEveryContiguousMaskOnceInItsOrder) {
  std::vector<int> prefixes;
  for (int k = 1; k <= 7; ++k) {
    for (int octet = 0; octet < 4; ++octet) {
      prefixes.push_back(8 * octet + k);
    }
  }
  prefixes.insert(prefixes.end(), {8, 16, 24});
  // Must hold before indexing: 7 times 4 plus 3 is 31.
  ASSERT_EQ(prefixes.size(), NetmaskTable.size());
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_EQ(NetmaskTable[i], MaskOfPrefix(prefixes[i])) << "entry " << i;
  }
}

TEST(NetmaskTableTest, LookupIsByExactValue) {
  struct Case {
    const char* mask;
    bool found;
  };
  const Case cases[] = {
      {"255.255.255.0", true}, {"128.0.0.0", true},        {"255.255.255.254", true},
      {"255.255.0.0", true},   {"0.0.0.0", false},         {"255.255.255.255", false},
      {"255.0.255.0", false},  {"255.255.255.253", false}, {"0.255.255.255", false},
  };
  for (const Case& c : cases) {
    // inet_addr gives network order; the table holds host order.
    EXPECT_EQ(IsNetmaskInTable(ntohl(inet_addr(c.mask))), c.found) << c.mask;
  }
}

}  // namespace
}  // namespace kzd

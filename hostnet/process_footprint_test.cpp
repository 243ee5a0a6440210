#include "process_footprint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace kzd {
namespace {

TEST(ProcessFootprintTest, FollowsDescriptorsOpenedAndClosed) {
  const int before = ReadProcessFootprint().descriptors;
  ASSERT_GT(before, 0);  // stdin, stdout and stderr at least
  const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int second = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(second, 0);
  EXPECT_EQ(ReadProcessFootprint().descriptors, before + 2);
  close(first);
  close(second);
  EXPECT_EQ(ReadProcessFootprint().descriptors, before);
}

TEST(ProcessFootprintTest, FollowsMemoryTouched) {
  const long before = ReadProcessFootprint().rssKb;
  ASSERT_GT(before, 0);
  constexpr std::size_t kBytes = 32 << 20;
  // Written, so its pages are resident; allocated anew, so they were not before.
  const auto block = std::make_unique<char[]>(kBytes);
  std::memset(block.get(), 1, kBytes);
  const long after = ReadProcessFootprint().rssKb;
  EXPECT_GE(after - before, static_cast<long>(kBytes / 1024) * 9 / 10);
  EXPECT_EQ(block[kBytes - 1], 1);
}

}  // namespace
}  // namespace kzd

// Many deadline timers on one poll loop: each is called for its own descriptor or its own
// deadline, and one that an earlier call cancels is not called for the poll() that saw it
// armed.
#include "poll_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kzd {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(ends), 0); }
  ~Pipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void Write() { EXPECT_EQ(write(ends[1], "x", 1), 1); }
  int ends[2]{-1, -1};
};

TEST(PollLoop, AddedTimersWaitSideBySideEachForItsOwnInputOrDeadline) {
  PollLoop loop;
  Pipe first;
  Pipe second;
  Pipe watched;
  std::vector<std::string> calls;
  auto a = loop.AddTimer();
  auto b = loop.AddTimer();
  a->Arm(
      1000000, first.ends[0], [&] { calls.push_back("a readable"); },
      [&] { calls.push_back("a expired"); });
  b->Arm(
      20000, second.ends[0], [&] { calls.push_back("b readable"); },
      [&] { calls.push_back("b expired"); });
  loop.Arm(
      1000000, -1, [] {}, [&] { calls.push_back("own expired"); });
  loop.Watch(watched.ends[0], [&] { calls.push_back("watch"); });
  EXPECT_TRUE(loop.Armed());

  first.Write();
  watched.Write();
  loop.RunOnce(PollLoop::Clock::time_point::max());
  EXPECT_EQ(calls, (std::vector<std::string>{"watch", "a readable"}));

  // b's deadline comes first; a stays armed and its input is still there.
  calls.clear();
  a->Cancel();
  char byte = 0;
  EXPECT_EQ(read(watched.ends[0], &byte, 1), 1);
  loop.RunOnce(PollLoop::Clock::time_point::max());
  EXPECT_EQ(calls, (std::vector<std::string>{"b expired"}));

  // An added timer cancelled by the loop's own timer's call before its turn is not called.
  calls.clear();
  b->Arm(
      0, -1, [] {}, [&] { calls.push_back("b expired"); });
  loop.Arm(
      0, -1, [] {},
      [&] {
        calls.push_back("own expired");
        b->Cancel();
      });
  loop.RunOnce(PollLoop::Clock::time_point::max());
  EXPECT_EQ(calls, (std::vector<std::string>{"own expired"}));
  EXPECT_FALSE(loop.Armed());
  loop.Watch(-1, nullptr);
}

}  // namespace
}  // namespace kzd

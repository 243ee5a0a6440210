#include "unit_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "fake_deadline.h"
#include "programming_fault.h"
#include "scripted_endpoint.h"
#include "simulated_timeline.h"
#include "sync_link.h"

namespace kzd {
namespace {

using test::Mac;
using test::ScriptedEndpoint;

const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kOtherPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
const Mac kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
const std::uint8_t kOk[] = {kReplyOk};

class WaitReplyTest : public ::testing::Test {
 protected:
  WaitReplyTest() : comm(endpoint) { comm.SetPcSide(kPc, "", ""); }

  void QueueForUs(std::uint8_t command, std::uint8_t kind = kKindAccepted) {
    endpoint.QueueReply(kUnit, kPc, kind, command, kOk);
  }
  void QueueForOtherPc(std::uint8_t command) {
    endpoint.QueueReply(kUnit, kOtherPc, kKindAccepted, command, kOk);
  }

  ScriptedEndpoint endpoint;
  test::SyncLink comm;
};

TEST_F(WaitReplyTest, AcceptsTheReplyForThisPcAndCommand) {
  QueueForUs(kCommandName);
  EXPECT_EQ(comm.WaitReply(kReplyWaitUs, kCommandName), 21);
  EXPECT_EQ(comm.LastReply().Data()[0], kReplyOk);
  EXPECT_EQ(comm.MismatchCount(), 0);
}

TEST_F(WaitReplyTest, NothingPendingOnAPollIsATimeoutAtOnce) {
  EXPECT_EQ(comm.WaitReply(kPollWaitUs, kCommandSearch), kResultTimeout);
  EXPECT_EQ(endpoint.waits, std::vector<long>{0});
}

TEST(WaitReply, RefusalEndsTheWaitWithoutReadingMore) {
  for (std::uint8_t kind : {std::uint8_t{0x00}, std::uint8_t{0x61}}) {
    ScriptedEndpoint endpoint;
    test::SyncLink comm(endpoint);
    comm.SetPcSide(kPc, "", "");
    endpoint.QueueReply(kUnit, kPc, kind, kCommandName, kOk);
    endpoint.QueueReply(kUnit, kPc, kKindAccepted, kCommandName, kOk);
    EXPECT_EQ(comm.WaitReply(kReplyWaitUs, kCommandName), kResultRefused) << int{kind};
    EXPECT_EQ(endpoint.Pending(), 1u);
    EXPECT_EQ(comm.MismatchCount(), 0);
  }
}

TEST_F(WaitReplyTest, SkipsThreeForeignFramesWithHalvingWaits) {
  for (int i = 0; i < 3; ++i)
    QueueForOtherPc(kCommandName);
  QueueForUs(kCommandName);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), 21);
  EXPECT_EQ(endpoint.waits, (std::vector<long>{500000, 250000, 125000, 62500}));
  EXPECT_EQ(comm.MismatchCount(), 0);
}

TEST_F(WaitReplyTest, FourthUnrelatedFrameEndsTheWaitWithItsOwnCode) {
  for (int i = 0; i < 4; ++i)
    QueueForOtherPc(kCommandName);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultNotForThisPc);
  EXPECT_EQ(comm.MismatchCount(), 0);

  // Both kinds of mismatch share one count; the fourth frame decides the code.
  QueueForOtherPc(kCommandName);
  QueueForOtherPc(kCommandName);
  QueueForUs(kCommandIpAddress);
  QueueForUs(kCommandIpAddress);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultWrongCommand);
  EXPECT_EQ(comm.MismatchCount(), 0);
  EXPECT_EQ(endpoint.Pending(), 0u);
}

TEST_F(WaitReplyTest, RetriesOfAPollWaitOneMicrosecond) {
  QueueForOtherPc(kCommandSearch);
  QueueForOtherPc(kCommandSearch);
  QueueForUs(kCommandSearch);
  EXPECT_GT(comm.WaitReply(kPollWaitUs, kCommandSearch), 0);
  EXPECT_EQ(endpoint.waits, (std::vector<long>{0, 1, 1}));
}

TEST_F(WaitReplyTest, FailureAfterSkipsEndsTheWaitAndResetsTheCount) {
  QueueForOtherPc(kCommandName);
  QueueForOtherPc(kCommandName);
  endpoint.QueueResult(kResultTimeout);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultTimeout);
  EXPECT_EQ(comm.MismatchCount(), 0);

  // The next wait may skip three again.
  for (int i = 0; i < 3; ++i)
    QueueForOtherPc(kCommandName);
  QueueForUs(kCommandName);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), 21);
}

TEST_F(WaitReplyTest, ReceiveErrorsPassThrough) {
  endpoint.QueueResult(kResultSocketError);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultSocketError);
  auto bad = EncodeFrame(kUnit, kPc, kKindAccepted, kCommandName, kOk);
  bad.back() ^= 1;
  endpoint.QueueDatagram(bad);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultChecksum);
}

TEST_F(WaitReplyTest, ReplyFrameIsClearedBeforeEachReceive) {
  QueueForUs(kCommandName);
  ASSERT_GT(comm.WaitReply(500000, kCommandName), 0);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultTimeout);
  EXPECT_EQ(comm.LastReply().Command(), 0);
  EXPECT_EQ(comm.LastReply().DataLength(), 0);
}

// Every datagram a wait takes is shown to the observer with its verdict, skipped ones too;
// a time-out or a socket error is no datagram.
TEST_F(WaitReplyTest, ObserverSeesTheVerdictOnEachDatagram) {
  std::vector<DatagramVerdict> seen;
  std::vector<std::uint8_t> commands;
  comm.ObserveDatagrams([&](DatagramVerdict verdict, const CommPacket& frame) {
    seen.push_back(verdict);
    commands.push_back(frame.Command());
  });
  QueueForOtherPc(kCommandName);
  QueueForUs(kCommandIpAddress);
  QueueForUs(kCommandName, 0x4E);  // any kind but 0x41 is a refusal
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultRefused);
  auto bad = EncodeFrame(kUnit, kPc, kKindAccepted, kCommandName, kOk);
  bad.back() ^= 1;
  endpoint.QueueDatagram(bad);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultChecksum);
  endpoint.QueueResult(kResultSocketError);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultSocketError);
  EXPECT_EQ(comm.WaitReply(500000, kCommandName), kResultTimeout);
  EXPECT_EQ(seen, (std::vector<DatagramVerdict>{
                      DatagramVerdict::kNotForThisPc, DatagramVerdict::kOtherCommand,
                      DatagramVerdict::kAccepted, DatagramVerdict::kBadChecksum}));
  EXPECT_EQ(commands[1], kCommandIpAddress);

  comm.ObserveDatagrams(nullptr);
  QueueForUs(kCommandName);
  EXPECT_GT(comm.WaitReply(500000, kCommandName), 0);
  EXPECT_EQ(seen.size(), 4u);
}

// The same waits with a host's deadline timer: nothing blocks, and each wait ends with the
// reply that settles it or at its deadline.
class WaitOnDeadlineTest : public WaitReplyTest {
 protected:
  WaitOnDeadlineTest() { comm.UseDeadlineTimer(deadline); }

  // Starts a wait and keeps its result once it ends.
  void Start(long waitUs, std::uint8_t command) {
    comm.WaitReply(waitUs, command, [this](int r) { result = r; });
  }

  test::FakeDeadline deadline;
  std::optional<int> result;
};

TEST_F(WaitOnDeadlineTest, AReplyArrivingBeforeTheDeadlineEndsTheWait) {
  Start(kReplyWaitUs, kCommandName);
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(comm.Waiting());
  EXPECT_EQ(deadline.armings, std::vector<long>{kReplyWaitUs});

  deadline.Arrive();  // nothing after all: still waiting
  EXPECT_FALSE(result.has_value());
  QueueForUs(kCommandName);
  deadline.Arrive();
  EXPECT_EQ(result, 21);
  EXPECT_EQ(comm.LastWaitResult(), 21);
  EXPECT_FALSE(deadline.Armed());
  EXPECT_FALSE(comm.Waiting());
}

TEST_F(WaitOnDeadlineTest, TheDeadlineEndsAWaitAsATimeout) {
  Start(kReplyWaitUs, kCommandName);
  deadline.Expire();
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_EQ(comm.MismatchCount(), 0);
  EXPECT_EQ(comm.LastReply().Command(), 0);
}

TEST_F(WaitOnDeadlineTest, EachSkippedFrameStartsAnAttemptWithHalfTheWait) {
  Start(kReplyWaitUs, kCommandName);
  QueueForOtherPc(kCommandName);
  deadline.Arrive();
  QueueForUs(kCommandIpAddress);
  deadline.Arrive();
  EXPECT_EQ(deadline.armings, (std::vector<long>{500000, 250000, 125000}));
  EXPECT_EQ(comm.MismatchCount(), 2);
  QueueForOtherPc(kCommandName);
  QueueForOtherPc(kCommandName);
  deadline.Arrive();
  EXPECT_EQ(result, kResultNotForThisPc);
  EXPECT_EQ(comm.MismatchCount(), 0);
  EXPECT_FALSE(deadline.Armed());
}

TEST_F(WaitOnDeadlineTest, APollNeverArmsTheDeadline) {
  Start(kPollWaitUs, kCommandSearch);
  EXPECT_EQ(result, kResultTimeout);
  QueueForOtherPc(kCommandSearch);
  Start(kPollWaitUs, kCommandSearch);  // its retry waits 1 us: still a poll
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_TRUE(deadline.armings.empty());
}

TEST_F(WaitOnDeadlineTest, ACancelledWaitNeverCallsItsContinuation) {
  Start(kReplyWaitUs, kCommandName);
  comm.CancelWait();
  EXPECT_FALSE(deadline.Armed());
  EXPECT_FALSE(comm.Waiting());
  deadline.Expire();
  EXPECT_FALSE(result.has_value());
}

// Replacing a pending wait would leave its owner waiting for good.
TEST_F(WaitOnDeadlineTest, ASecondWaitIsRefusedAtOnceAndTheFirstCarriesOn) {
  std::vector<std::string> faults;
  const ScopedProgrammingFaultHandler seen(
      [&faults](const char* what) { faults.emplace_back(what); });
  Start(kReplyWaitUs, kCommandName);
  std::optional<int> second;
  comm.WaitReply(kReplyWaitUs, kCommandIpAddress, [&second](int r) { second = r; });
  EXPECT_EQ(second, kResultBusy);
  EXPECT_EQ(faults.size(), 1u);
  EXPECT_TRUE(comm.Waiting());
  EXPECT_TRUE(deadline.Armed());
  EXPECT_EQ(deadline.armings.size(), 1u);

  QueueForUs(kCommandName);
  deadline.Arrive();
  EXPECT_EQ(result, 21);
  EXPECT_EQ(comm.LastWaitResult(), 21);
  // Once it has ended, the next wait starts as usual.
  Start(kReplyWaitUs, kCommandIpAddress);
  deadline.Expire();
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_EQ(faults.size(), 1u);
}

TEST(WaitReplyDeathTest, ASecondWaitStopsADebugBuild) {
  EXPECT_DEBUG_DEATH(
      {
        ScriptedEndpoint endpoint;
        UnitLink comm(endpoint);
        test::FakeDeadline deadline;
        comm.UseDeadlineTimer(deadline);
        comm.WaitReply(kReplyWaitUs, kCommandName, [](int) {});
        comm.WaitReply(kReplyWaitUs, kCommandName, [](int) {});
      },
      "another one was pending");
}

// The timer can fire before the descriptor is seen readable: what had arrived by then is read
// before the wait counts as unanswered.
TEST_F(WaitOnDeadlineTest, WhatWaitsWhenTheDeadlineFiresIsRead) {
  enum class Queued { kOurs, kRefusal, kForOtherPc, kFourForeign, kForeignThenOurs };
  const struct {
    Queued queued;
    int result;
  } cases[] = {
      {Queued::kOurs, 21},
      {Queued::kRefusal, kResultRefused},
      {Queued::kForOtherPc, kResultTimeout},
      {Queued::kFourForeign, kResultNotForThisPc},
      {Queued::kForeignThenOurs, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.queued));
    result.reset();
    Start(kReplyWaitUs, kCommandName);
    switch (c.queued) {
      case Queued::kOurs:
        QueueForUs(kCommandName);
        break;
      case Queued::kRefusal:
        QueueForUs(kCommandName, 0x61);
        break;
      case Queued::kForOtherPc:
        QueueForOtherPc(kCommandName);
        break;
      case Queued::kFourForeign:
        for (int i = 0; i < 4; ++i) {
          QueueForOtherPc(kCommandName);
        }
        break;
      case Queued::kForeignThenOurs:
        QueueForOtherPc(kCommandName);
        QueueForUs(kCommandIpAddress);
        QueueForUs(kCommandName);
        break;
    }
    ASSERT_FALSE(result.has_value());
    deadline.Expire();
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(comm.Waiting());
    EXPECT_EQ(endpoint.Pending(), 0u);
  }
}

// The waits on one simulated timeline: replies arrive at their due time, the deadline expires
// at its own, and a step timer fires in between, in the order a host serves them.
class WaitOnTimelineTest : public ::testing::Test {
 protected:
  using Tie = test::SimulatedTimeline::Tie;

  WaitOnTimelineTest() {
    comm.SetPcSide(kPc, "", "");
    comm.UseDeadlineTimer(deadline);
  }

  // Starts a wait; its result and the time it ended are kept.
  void Start(long waitUs, std::uint8_t command) {
    result.reset();
    comm.WaitReply(waitUs, command, [this](int r) {
      result = r;
      endedAt = timeline.NowUs();
    });
  }
  void ReplyAt(long long atUs, std::uint8_t command, std::uint8_t kind = kKindAccepted) {
    endpoint.DeliverReplyAt(atUs, kUnit, kPc, kind, command, kOk);
  }

  test::SimulatedTimeline timeline;
  ScriptedEndpoint endpoint{timeline};
  test::FakeDeadline deadline{timeline};
  UnitLink comm{endpoint};
  std::optional<int> result;
  long long endedAt = -1;
};

// A reply that has arrived by the deadline settles the wait, whichever of the two the host
// serves first: kzd01ctl's poll loop serves the readable socket, an event loop may fire the
// timer first, and the deadline's last read then still finds the reply. One microsecond later
// it is too late, and stays waiting for the next request's drain.
TEST_F(WaitOnTimelineTest, AReplyDueAtTheDeadlineSettlesTheWaitInEitherOrder) {
  const struct {
    Tie tie;
    long long arrival;  // relative to the deadline
    int result;
    long long endedAt;  // relative to the deadline
    std::size_t leftWaiting;
  } cases[] = {
      {Tie::kInputFirst, -1, 21, -1, 0},
      {Tie::kInputFirst, 0, 21, 0, 0},
      {Tie::kTimersFirst, 0, 21, 0, 0},
      {Tie::kInputFirst, 1, kResultTimeout, 0, 1},
      {Tie::kTimersFirst, 1, kResultTimeout, 0, 1},
  };
  long long start = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.tie == Tie::kInputFirst ? "input first" : "timer first")
                                    << ", arriving " << c.arrival << " us after the deadline");
    timeline.tie = c.tie;
    const long long due = start + kReplyWaitUs;
    ReplyAt(due + c.arrival, kCommandName);
    Start(kReplyWaitUs, kCommandName);
    timeline.Run();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(endedAt, due + c.endedAt);
    EXPECT_FALSE(deadline.Armed());
    EXPECT_EQ(endpoint.Waiting(), c.leftWaiting);
    endpoint.FlushInput();
    start = timeline.NowUs();
  }
}

// An acknowledgement that comes after its wait ended is waiting when the next request goes
// out; the drain before that send discards it, so the next wait, for the same command, does
// not take it for its own reply.
TEST_F(WaitOnTimelineTest, ALateAcknowledgementIsNotTakenForTheNextReply) {
  const struct {
    const char* secondAnswer;
    long long secondAnswerAfter;  // after the second send; -1: lost
    int result;
  } cases[] = {
      {"lost", -1, kResultTimeout},
      {"a refusal", 100000, kResultRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondAnswer);
    const long long firstSend = timeline.NowUs();
    const std::uint8_t name[kNameSize] = {'A'};
    ASSERT_TRUE(comm.SendNameWrite(name));
    ReplyAt(firstSend + kReplyWaitUs + 100000, kCommandName);  // 100 ms late
    Start(kReplyWaitUs, kCommandName);
    timeline.RunTo(firstSend + 1000000);
    ASSERT_EQ(result, kResultTimeout);
    ASSERT_EQ(endpoint.Waiting(), 1u);

    const int discarded = endpoint.discarded;
    ASSERT_TRUE(comm.SendNameWrite(name));
    if (c.secondAnswerAfter >= 0) {
      ReplyAt(timeline.NowUs() + c.secondAnswerAfter, kCommandName, 0x61);
    }
    Start(kReplyWaitUs, kCommandName);
    timeline.Run();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(endpoint.discarded, discarded + 1);
    EXPECT_EQ(endpoint.Pending(), 0u);
  }
}

// A step that falls due while a reply wait is pending fires on time: the wait does not hold
// the host. A step that starts another wait then is refused, and the pending wait still ends
// with its reply, which cancels its deadline.
TEST_F(WaitOnTimelineTest, AStepFiresWhileAReplyWaitIsPending) {
  std::vector<std::string> faults;
  const ScopedProgrammingFaultHandler seen(
      [&faults](const char* what) { faults.emplace_back(what); });
  std::vector<std::pair<long long, std::string>> events;
  test::FakeClock steps(timeline, [&](int id) {
    events.emplace_back(timeline.NowUs(), "step " + std::to_string(id));
    comm.WaitReply(kReplyWaitUs, kCommandIpAddress, [&](int r) {
      events.emplace_back(timeline.NowUs(), "second wait " + std::to_string(r));
    });
  });
  ReplyAt(200000, kCommandName);
  Start(kReplyWaitUs, kCommandName);
  steps.Arm(7, 100);
  timeline.Run();
  EXPECT_EQ(events,
            (std::vector<std::pair<long long, std::string>>{
                {100000, "step 7"}, {100000, "second wait " + std::to_string(kResultBusy)}}));
  EXPECT_EQ(faults.size(), 1u);
  EXPECT_EQ(result, 21);
  EXPECT_EQ(endedAt, 200000);
  EXPECT_EQ(deadline.armings, std::vector<long>{kReplyWaitUs});
  EXPECT_EQ(timeline.NowUs(), 200000);  // the deadline was cancelled, not run out
}

TEST(UnitLink, StartsEmpty) {
  UnitLink comm;
  EXPECT_EQ(comm.MismatchCount(), 0);
  EXPECT_EQ(comm.Devices().count, 0);
  EXPECT_EQ(comm.PcAddress()[0], '\0');
  EXPECT_FALSE(comm.Socket().IsOpen());
  EXPECT_EQ(comm.Socket().DestPort(), 51311);
  EXPECT_EQ(comm.Socket().LocalPort(), 51310);
  EXPECT_EQ(comm.Socket().DestAddressText()[0], '\0');
  EXPECT_EQ(comm.Socket().LocalAddressText()[0], '\0');
}

}  // namespace
}  // namespace kzd

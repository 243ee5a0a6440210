#include "unit_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_deadline.h"
#include "programming_fault.h"
#include "scripted_endpoint.h"
#include "sync_link.h"

namespace kzd {
namespace {

using test::Mac;
using test::ScriptedEndpoint;

const Mac kPc = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kOtherPc = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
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

  test::ManualDeadline deadline;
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
        test::ManualDeadline deadline;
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

/*
 * Drives the reply wait through a scripted endpoint: a test queues frames or result codes, starts
 * a wait, then checks the result, the mismatch count and the wait times. WaitReplyTest cases get
 * the result as a return value. WaitOnDeadlineTest cases pass a continuation and move time by
 * hand, with Arrive for incoming data and Expire for the deadline. The count 21 seen throughout is
 * the size of a reply that carries one data byte.
 */
#include "kzd_comm.h"

#include <gtest/gtest.h>

#include <optional>

#include "fake_deadline.h"
#include "scripted_endpoint.h"
#include "sync_link.h"

namespace kzd {
namespace {

using test::CScriptedEndpoint;
using test::Mac;

// The two PC addresses differ only in the last byte, so a comparison that stops early would
// confuse them.
const Mac kPc = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kOtherPc = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
const Mac kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
const std::uint8_t kOk[] = {kReplyOk};

class WaitReplyTest : public ::testing::Test {
 protected:
  // The wait compares each frame's receiver with pcMac, so without this copy the frames queued for
  // this PC would count as foreign.
  WaitReplyTest() : comm(endpoint) { std::copy(kPc.begin(), kPc.end(), comm.pcMac); }

  void QueueForUs(std::uint8_t command, std::uint8_t kind = kKindAccepted) {
    endpoint.QueueReply(kUnit, kPc, kind, command, kOk);
  }
  void QueueForOtherPc(std::uint8_t command) {
    endpoint.QueueReply(kUnit, kOtherPc, kKindAccepted, command, kOk);
  }

  // Declared before comm, because comm is built over it and must be destroyed first.
  CScriptedEndpoint endpoint;
  test::SyncLink comm;
};

TEST_F(WaitReplyTest, AcceptsTheReplyForThisPcAndCommand) {
  QueueForUs(CMD_NAME);
  EXPECT_EQ(comm.WaitReply(kReplyWaitUs, CMD_NAME), 21);
  EXPECT_EQ(comm.replyFrame.Data()[0], kReplyOk);
  EXPECT_EQ(comm.mismatchCount, 0);
}

TEST_F(WaitReplyTest, NothingPendingOnAPollIsATimeoutAtOnce) {
  EXPECT_EQ(comm.WaitReply(kPollWaitUs, CMD_SEARCH), kResultTimeout);
  // A single receive with wait 0: a timeout ends the wait and is not retried.
  EXPECT_EQ(endpoint.waits, std::vector<long>{0});
}

// Each kind gets a fresh endpoint and link, since the round leaves one frame unread that would
// otherwise reach the next.
TEST(WaitReply, RefusalEndsTheWaitWithoutReadingMore) {
  // Neither value is the accepted kind, and whatever is not accepted counts as a refusal.
  for (std::uint8_t kind : {std::uint8_t{0x00}, std::uint8_t{0x61}}) {
    CScriptedEndpoint endpoint;
    test::SyncLink comm(endpoint);
    std::copy(kPc.begin(), kPc.end(), comm.pcMac);
    endpoint.QueueReply(kUnit, kPc, kind, CMD_NAME, kOk);
    // A good reply waits behind the refusal; it must still be pending afterwards, which shows that
    // the wait stopped at the first frame.
    endpoint.QueueReply(kUnit, kPc, kKindAccepted, CMD_NAME, kOk);
    EXPECT_EQ(comm.WaitReply(kReplyWaitUs, CMD_NAME), kResultRefused) << int{kind};
    EXPECT_EQ(endpoint.Pending(), 1u);
    EXPECT_EQ(comm.mismatchCount, 0);
  }
}

TEST_F(WaitReplyTest, SkipsThreeForeignFramesWithHalvingWaits) {
  for (int i = 0; i < 3; ++i)
    QueueForOtherPc(CMD_NAME);
  QueueForUs(CMD_NAME);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), 21);
  // One full wait and three halvings: the fourth receive, at 62500, finds the reply.
  EXPECT_EQ(endpoint.waits, (std::vector<long>{500000, 250000, 125000, 62500}));
  EXPECT_EQ(comm.mismatchCount, 0);
}

TEST_F(WaitReplyTest, FourthUnrelatedFrameEndsTheWaitWithItsOwnCode) {
  for (int i = 0; i < 4; ++i)
    QueueForOtherPc(CMD_NAME);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultNotForThisPc);
  EXPECT_EQ(comm.mismatchCount, 0);

  // Both kinds of mismatch share one count; the fourth frame decides the code.
  QueueForOtherPc(CMD_NAME);
  QueueForOtherPc(CMD_NAME);
  QueueForUs(CMD_IP_ADDRESS);
  QueueForUs(CMD_IP_ADDRESS);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultWrongCommand);
  EXPECT_EQ(comm.mismatchCount, 0);
  // All four frames were consumed, including the one that ended the wait.
  EXPECT_EQ(endpoint.Pending(), 0u);
}

TEST_F(WaitReplyTest, RetriesOfAPollWaitOneMicrosecond) {
  QueueForOtherPc(CMD_SEARCH);
  QueueForOtherPc(CMD_SEARCH);
  QueueForUs(CMD_SEARCH);
  EXPECT_GT(comm.WaitReply(kPollWaitUs, CMD_SEARCH), 0);
  // The poll starts at 0; each skip then gives max(wait, 2) / 2, which is 1 for both 0 and 1.
  EXPECT_EQ(endpoint.waits, (std::vector<long>{0, 1, 1}));
}

TEST_F(WaitReplyTest, FailureAfterSkipsEndsTheWaitAndResetsTheCount) {
  QueueForOtherPc(CMD_NAME);
  QueueForOtherPc(CMD_NAME);
  // The scripted timeout comes after two skips, so the count stands at 2 when the failure has to
  // reset it.
  endpoint.QueueResult(kResultTimeout);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultTimeout);
  EXPECT_EQ(comm.mismatchCount, 0);

  // The next wait may skip three again.
  for (int i = 0; i < 3; ++i)
    QueueForOtherPc(CMD_NAME);
  QueueForUs(CMD_NAME);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), 21);
}

TEST_F(WaitReplyTest, ReceiveErrorsPassThrough) {
  endpoint.QueueResult(kResultSocketError);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultSocketError);
  auto bad = EncodeFrame(kUnit, kPc, kKindAccepted, CMD_NAME, kOk);
  // The last byte belongs to the checksum, so flipping one bit makes the frame fail its check
  // while its header stays right.
  bad.back() ^= 1;
  endpoint.QueueDatagram(bad);
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultChecksum);
}

TEST_F(WaitReplyTest, ReplyFrameIsClearedBeforeEachReceive) {
  QueueForUs(CMD_NAME);
  ASSERT_GT(comm.WaitReply(500000, CMD_NAME), 0);
  // The queue is empty by now, so this wait fails and must not leave the first reply's command or
  // length in replyFrame.
  EXPECT_EQ(comm.WaitReply(500000, CMD_NAME), kResultTimeout);
  EXPECT_EQ(comm.replyFrame.Command(), 0);
  EXPECT_EQ(comm.replyFrame.DataLength(), 0);
}

// The same waits with a host's deadline timer: nothing blocks, and each wait ends with the
// reply that settles it or at its deadline.
class WaitOnDeadlineTest : public WaitReplyTest {
 protected:
  WaitOnDeadlineTest() { comm.UseDeadlineTimer(deadline); }

  // Starts a wait and keeps its result once it ends.
  void Start(long waitUs, std::uint8_t command) {
    // The result stays empty until the continuation runs, so has_value tells whether the wait has
    // ended.
    comm.WaitReply(waitUs, command, [this](int r) { result = r; });
  }

  test::ManualDeadline deadline;
  std::optional<int> result;
};

TEST_F(WaitOnDeadlineTest, AReplyArrivingBeforeTheDeadlineEndsTheWait) {
  Start(kReplyWaitUs, CMD_NAME);
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(comm.Waiting());
  EXPECT_EQ(deadline.armings, std::vector<long>{kReplyWaitUs});

  // A wake-up with no frame queued must neither end the wait nor count as a mismatch.
  deadline.Arrive();  // nothing after all: still waiting
  EXPECT_FALSE(result.has_value());
  QueueForUs(CMD_NAME);
  deadline.Arrive();
  EXPECT_EQ(result, 21);
  EXPECT_EQ(comm.lastWaitResult, 21);
  EXPECT_FALSE(deadline.Armed());
  EXPECT_FALSE(comm.Waiting());
}

TEST_F(WaitOnDeadlineTest, TheDeadlineEndsAWaitAsATimeout) {
  Start(kReplyWaitUs, CMD_NAME);
  deadline.Expire();
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_EQ(comm.mismatchCount, 0);
  EXPECT_EQ(comm.replyFrame.Command(), 0);
}

TEST_F(WaitOnDeadlineTest, EachSkippedFrameStartsAnAttemptWithHalfTheWait) {
  Start(kReplyWaitUs, CMD_NAME);
  // Queued after the start, so the frame is taken only when Arrive reports it.
  QueueForOtherPc(CMD_NAME);
  deadline.Arrive();
  QueueForUs(CMD_IP_ADDRESS);
  deadline.Arrive();
  EXPECT_EQ(deadline.armings, (std::vector<long>{500000, 250000, 125000}));
  // The count can be read while the wait is still open: one frame for another PC and one with
  // another command make 2.
  EXPECT_EQ(comm.mismatchCount, 2);
  QueueForOtherPc(CMD_NAME);
  QueueForOtherPc(CMD_NAME);
  // One arrival handles both queued frames: the first is the third skip, the second is the fourth
  // mismatch and ends the wait.
  deadline.Arrive();
  EXPECT_EQ(result, kResultNotForThisPc);
  EXPECT_EQ(comm.mismatchCount, 0);
  EXPECT_FALSE(deadline.Armed());
}

TEST_F(WaitOnDeadlineTest, APollNeverArmsTheDeadline) {
  Start(kPollWaitUs, CMD_SEARCH);
  EXPECT_EQ(result, kResultTimeout);
  QueueForOtherPc(CMD_SEARCH);
  Start(kPollWaitUs, CMD_SEARCH);  // its retry waits 1 us: still a poll
  EXPECT_EQ(result, kResultTimeout);
  EXPECT_TRUE(deadline.armings.empty());
}

TEST_F(WaitOnDeadlineTest, ACancelledWaitNeverCallsItsContinuation) {
  Start(kReplyWaitUs, CMD_NAME);
  comm.CancelWait();
  EXPECT_FALSE(deadline.Armed());
  EXPECT_FALSE(comm.Waiting());
  // Expiring after the cancel shows that a late deadline no longer reaches the continuation.
  deadline.Expire();
  EXPECT_FALSE(result.has_value());

  // A new wait replaces the one before.
  Start(kReplyWaitUs, CMD_NAME);
  std::optional<int> replaced;
  comm.WaitReply(kReplyWaitUs, CMD_IP_ADDRESS, [&replaced](int r) { replaced = r; });
  // Only the second wait is live, so the timeout goes to its continuation and the first one is
  // dropped without a call.
  deadline.Expire();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(replaced, kResultTimeout);
}

// The default constructor leaves the socket closed; the ports are already set before it is opened.
TEST(KZDComm, StartsEmpty) {
  CKZDComm comm;
  EXPECT_EQ(comm.mismatchCount, 0);
  EXPECT_EQ(comm.deviceList.count, 0);
  EXPECT_EQ(comm.pcAddress[0], '\0');
  EXPECT_FALSE(comm.udpSocket.IsOpen());
  EXPECT_EQ(comm.udpSocket.destPort, 51311);
  EXPECT_EQ(comm.udpSocket.localPort, 51310);
  EXPECT_EQ(comm.udpSocket.destAddressText[0], '\0');
  EXPECT_EQ(comm.udpSocket.localAddressText[0], '\0');
}

}  // namespace
}  // namespace kzd

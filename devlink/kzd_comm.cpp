/*
 * Decides which incoming frame answers a request, skipping a limited number of unrelated ones and
 * recording the outcome in lastWaitResult.
 */
#include "kzd_comm.h"

#include <algorithm>

namespace kzd {

CKZDComm::CKZDComm() : endpoint_(&udpSocket) {}

CKZDComm::CKZDComm(CFrameEndpoint& endpoint) : endpoint_(&endpoint) {}

int CKZDComm::WaitReply(long waitUs, std::uint8_t command) {
  lastWaitResult = JudgeReplies(waitUs, command);
  return lastWaitResult;
}

int CKZDComm::JudgeReplies(long waitUs, std::uint8_t command) {
  mismatchCount = 0;
  long wait = waitUs;
  for (;;) {
    // Cleared before each receive, so a failed wait leaves no earlier reply for callers to read.
    replyFrame.Clear();
    const int received = endpoint_->ReceiveFrame(replyFrame.data(), wait);
    if (received <= 0) {
      mismatchCount = 0;
      return received;
    }
    const auto receiver = replyFrame.ReceiverMac();
    const bool forThisPc = std::equal(receiver.begin(), receiver.end(), pcMac);
    if (forThisPc && replyFrame.Command() == command) {
      mismatchCount = 0;
      return replyFrame.Kind() == kKindAccepted ? received : kResultRefused;
    }
    if (mismatchCount >= kMaxSkippedFrames) {
      mismatchCount = 0;
      return forThisPc ? kResultWrongCommand : kResultNotForThisPc;
    }
    ++mismatchCount;
    // 500000 becomes 250000, 125000, then 62500. A poll of 0 becomes 1 and stays 1, as the floor
    // of 2 is applied before halving.
    wait = std::max(wait, 2L) / 2;
  }
}

}  // namespace kzd

// Reply waits over arbitrary datagrams, held against the rules a wait must keep: what it
// accepts, when it gives up, how its retries shorten, and that it leaves no count behind.
#include <algorithm>

#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "sync_link.h"
#include "unit_link.h"

namespace kzd::fuzz {

namespace {

// Maps one input byte to a wait in microseconds: 0 to 3 stand for themselves, 4 gives the normal
// reply wait, and 5 to 255 give 5000 to 255000.
long WaitOf(std::uint8_t choice) {
  if (choice < 4) {
    return choice;  // polls and the smallest waits, where halving bottoms out
  }
  return choice == 4 ? kReplyWaitUs : static_cast<long>(choice) * 1000;
}

// Judges one finished wait from its result, the link's last reply and `waits`, which must hold
// this wait's receive times only, oldest first.
void CheckOneWait(const UnitLink& comm, const std::vector<long>& waits, long wait,
                  std::uint8_t command, int result) {
  Check(comm.MismatchCount() == 0, "a wait leaves no skipped-frame count behind");
  Check(comm.LastWaitResult() == result, "the latest result is kept");
  Check(!waits.empty() && waits.size() <= 1 + kMaxSkippedFrames,
        "a wait reads at most four frames");
  Check(waits.front() == wait, "the first receive waits the full time");
  for (std::size_t i = 1; i < waits.size(); ++i) {
    // The floor of 2 keeps a retry from becoming a poll: a wait of 3 goes 3, 1, 1, 1, and a wait
    // of 0 goes 0, 1, 1, 1.
    Check(waits[i] == std::max(waits[i - 1], 2L) / 2, "each retry waits half as long");
  }
  const CommPacket& reply = comm.LastReply();
  const auto receiver = reply.ReceiverMac();
  const bool forPc = std::equal(receiver.begin(), receiver.end(), comm.PcMac().begin());
  const bool sameCommand = reply.Command() == command;
  if (result > 0) {
    Check(forPc && sameCommand && reply.Kind() == kKindAccepted,
          "only an accepted reply for this PC and command is taken");
    Check(VerifyChecksum(reply.data(), reply.BodyLength()), "a taken reply has a good checksum");
  } else if (result == kResultRefused) {
    Check(forPc && sameCommand && reply.Kind() != kKindAccepted, "-4 is this reply refused");
  } else if (result == kResultWrongCommand) {
    // The last frame read decides between -5 and -6, whatever the three before it were. The
    // receiver outranks the command: a frame for another PC is -6 even if its command differs too.
    Check(waits.size() == 4 && forPc && !sameCommand, "-5 is the fourth skipped frame");
  } else if (result == kResultNotForThisPc) {
    Check(waits.size() == 4 && !forPc, "-6 is the fourth skipped frame");
  } else {
    // A failed receive may come on any try, so the number of waits is not checked here.
    Check(result == kResultSocketError || result == kResultTimeout || result == kResultChecksum,
          "a failed receive ends the wait with its own code");
  }
}

}  // namespace

int FuzzWaitReply(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  FuzzEndpoint endpoint(input);
  // One link serves every wait of the input, so state left by one wait can show in the next.
  test::SyncLink comm(endpoint);
  comm.SetPcSide(kPcMac, "", "");
  while (!input.Empty()) {
    const std::uint8_t command = input.Byte();
    const long wait = WaitOf(input.Byte());
    // The endpoint's list grows over the whole input; this marks where the coming wait's entries
    // begin.
    const std::size_t before = endpoint.waits.size();
    const int result = comm.WaitReply(wait, command);
    const std::vector<long> waits(endpoint.waits.begin() + static_cast<long>(before),
                                  endpoint.waits.end());
    CheckOneWait(comm, waits, wait, command, result);
  }
  return 0;
}

}  // namespace kzd::fuzz

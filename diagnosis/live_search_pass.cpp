/*
 * Runs one broadcast search and tallies what the link made of each datagram. RunLivePass opens the
 * socket, registers an observer, sends the request and then polls twice. During the first window
 * the observer counts by verdict; once `late` is set, it counts everything as too late. The
 * observer is in place before the request goes out.
 */
#include "live_search_pass.h"

#include <chrono>
#include <thread>

#include "search_sequence.h"
#include "unit_link.h"

namespace kzd {

namespace {

// Reads every datagram waiting, as a search poll does.
void DrainReplies(UnitLink& comm) {
  // LastWaitResult describes the read just made, so one read has to come before the first test.
  do {
    comm.ReadSearchReply();
  } while (comm.LastWaitResult() != kResultTimeout && comm.LastWaitResult() != kResultSocketError);
}

// Polls every search step for `milliseconds`; false when `stop` cut it short.
bool PollFor(UnitLink& comm, int milliseconds, const std::function<bool()>& stop) {
  // Only the sleeps count toward the window, so time spent reading lengthens it.
  for (int waited = 0; waited < milliseconds; waited += kSearchStepMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchStepMs));
    if (stop()) {
      return false;
    }
    DrainReplies(comm);
  }
  return true;
}

}  // namespace

bool RunLivePass(const PcSide& adapter, const std::function<bool()>& stop, LivePassCounts& counts,
                 std::string& problem) {
  UnitLink comm;
  comm.SetPcSide(adapter);
  if (!comm.ReopenSocket()) {
    problem = std::string("cannot open UDP port ") + kPcPortText + " on " + adapter.address;
    return false;
  }
  bool late = false;
  comm.ObserveDatagrams([&counts, &late](DatagramVerdict verdict, const CommPacket&) {
    if (late) {
      ++counts.tooLate;
      return;
    }
    switch (verdict) {
      case DatagramVerdict::kAccepted:
        ++counts.accepted;
        break;
      case DatagramVerdict::kBadChecksum:
        ++counts.badChecksum;
        break;
      case DatagramVerdict::kNotForThisPc:
        ++counts.notForThisPc;
        break;
      case DatagramVerdict::kOtherCommand:
        ++counts.otherCommand;
        break;
    }
  });
  if (!comm.SendSearch()) {
    problem = "the search request could not be sent out of " + adapter.address;
    return false;
  }
  const bool whole = PollFor(comm, kLivePassReadMs, stop);
  // Taken before the late window, so reads made there cannot change it.
  counts.units = static_cast<int>(comm.Devices().count);
  if (whole) {
    late = true;
    PollFor(comm, kLivePassLateMs, stop);
  }
  return true;
}

}  // namespace kzd

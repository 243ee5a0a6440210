/*
 * Sends one search request from the given adapter and tallies the datagrams that come back.
 * RunLivePass opens the link and installs an observer before sending; PollFor then drains the
 * socket at each step, and the observer sorts what the link reads into the caller's counts. A
 * second, later polling period counts stragglers separately.
 */
#include "live_search_pass.h"

#include <chrono>
#include <thread>

#include "interrupt_signal.h"
#include "search_sequence.h"
#include "unit_link.h"

namespace kzd::cli {

namespace {

// Reads every datagram waiting, as a search poll does.
void DrainReplies(UnitLink& comm) {
  // Any result other than a timeout or socket error keeps the loop reading, so a rejected datagram
  // does not hide those queued behind it.
  do {
    comm.ReadSearchReply();
  } while (comm.LastWaitResult() != kResultTimeout && comm.LastWaitResult() != kResultSocketError);
}

// Polls every search step for `milliseconds`; false when a signal cut it short.
bool PollFor(UnitLink& comm, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += kSearchStepMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSearchStepMs));
    if (InterruptSignal() != 0) {
      return false;
    }
    DrainReplies(comm);
  }
  return true;
}

}  // namespace

bool RunLivePass(const PcSide& adapter, LivePassCounts& counts, std::string& problem) {
  UnitLink comm;
  comm.SetPcSide(adapter);
  if (!comm.ReopenSocket()) {
    problem = std::string("cannot open UDP port ") + kPcPortText + " on " + adapter.address;
    return false;
  }
  // The observer holds this by reference, so setting it later redirects the same callback to
  // tooLate.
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
  if (PollFor(comm, kLivePassReadMs)) {
    // Taken before the late period, so stragglers cannot raise the unit count.
    counts.units = static_cast<int>(comm.Devices().count);
    late = true;
    PollFor(comm, kLivePassLateMs);
  } else {
    // An interrupted pass still returns true with its partial counts.
    counts.units = static_cast<int>(comm.Devices().count);
  }
  return true;
}

}  // namespace kzd::cli

// One live search pass out of one adapter, for the doctor: what came back and why the link
// kept or dropped each datagram.
#pragma once

#include <functional>
#include <string>

#include "unit_link.h"

namespace kzd {

// Datagrams read during the pass, by the link's verdict, and those that came after it.
struct LivePassCounts {
  int accepted = 0;
  int badChecksum = 0;
  int notForThisPc = 0;
  int otherCommand = 0;
  int tooLate = 0;  // every datagram of the late window, whatever its verdict
  int units = 0;    // distinct units among the accepted replies
  int Total() const { return accepted + badChecksum + notForThisPc + otherCommand + tooLate; }
};

// How long the pass reads after the search request: as long as a search pass reads search
// replies before the next request drains what is left.
inline constexpr int kLivePassReadMs = 100;
// How long it then goes on reading, to count replies a search would have missed.
inline constexpr int kLivePassLateMs = 1000;

// Opens port 51310 on the adapter, broadcasts one search request and counts. False, with why
// in `problem`, when the port cannot be opened or the request cannot be sent. `stop` is asked
// every search step; a pass it stops returns what it counted so far.
bool RunLivePass(const PcSide& adapter, const std::function<bool()>& stop, LivePassCounts& counts,
                 std::string& problem);

}  // namespace kzd

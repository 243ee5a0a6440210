// What this process holds right now: resident memory and open descriptors. The soak runs of
// kzd01ctl's code and of the GUI print it each round, so a day's worth of searches and
// settings shows whether either grows.
#pragma once

#include <cstddef>
#include <string>

namespace kzd {

struct ProcessFootprint {
  long rssKb = -1;       // VmRSS of /proc/self/status after malloc_trim; -1 when unreadable
  int descriptors = -1;  // entries of /proc/self/fd, the one reading them left out
  // Bytes malloc has handed out and not had back: what the program holds, without the pages
  // the allocator keeps for reuse, which resident memory counts too.
  long heapKb = -1;
};

ProcessFootprint ReadProcessFootprint();

// The bytes of the heap in use (heapKb in bytes), for a test that repeats something many times
// and must see nothing stay behind.
std::size_t HeapBytesInUse();

// One round of a soak as scripts/bench and the LAN test read it:
// "soak round=N listed=L set=completed|failed round-ms=T rss-kb=R fds=F heap-kb=H".
std::string SoakRoundLine(int round, unsigned listed, bool setCompleted, double roundMs,
                          const ProcessFootprint& footprint);

}  // namespace kzd

#include "process_footprint.h"

#include <dirent.h>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZD_HEAP_IS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KZD_HEAP_IS_ASAN 1
#endif
#ifdef KZD_HEAP_IS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include <cstdio>
#include <cstring>

namespace kzd {

std::size_t HeapBytesInUse() {
#ifdef KZD_HEAP_IS_ASAN
  // The sanitizer's allocator replaces malloc's, and answers the same question itself.
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

ProcessFootprint ReadProcessFootprint() {
  ProcessFootprint footprint;
  // malloc keeps freed pages at the top of its heap for reuse, and gives them back only past a
  // threshold, so resident memory flipped by 76 kB from one round to the next as a round's last
  // allocations fell; given back first, what is resident is what the program holds.
  malloc_trim(0);
  if (std::FILE* status = std::fopen("/proc/self/status", "re"); status != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld kB", &footprint.rssKb) == 1) {
        break;
      }
    }
    std::fclose(status);
  }
  if (DIR* fds = opendir("/proc/self/fd"); fds != nullptr) {
    int entries = 0;
    while (const dirent* entry = readdir(fds)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        ++entries;
      }
    }
    closedir(fds);
    footprint.descriptors = entries - 1;  // the directory's own, open while it was read
  }
  footprint.heapKb = static_cast<long>(HeapBytesInUse() / 1024);
  return footprint;
}

std::string SoakRoundLine(int round, unsigned listed, bool setCompleted, double roundMs,
                          const ProcessFootprint& footprint) {
  char line[160];
  std::snprintf(line, sizeof line,
                "soak round=%d listed=%u set=%s round-ms=%.1f rss-kb=%ld fds=%d heap-kb=%ld", round,
                listed, setCompleted ? "completed" : "failed", roundMs, footprint.rssKb,
                footprint.descriptors, footprint.heapKb);
  return line;
}

}  // namespace kzd

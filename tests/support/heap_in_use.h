// Bytes the allocator has handed out and not had back: what a test can watch for growth over
// many repetitions, without the pages the allocator keeps for reuse.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZD_TEST_HEAP_IS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KZD_TEST_HEAP_IS_ASAN 1
#endif

#ifdef KZD_TEST_HEAP_IS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace kzd::test {

inline std::size_t HeapInUse() {
#ifdef KZD_TEST_HEAP_IS_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace kzd::test

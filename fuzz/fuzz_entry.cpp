// libFuzzer's entry point for one target; the build names the body in KZD_FUZZ_BODY.
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kzd::fuzz::KZD_FUZZ_BODY(data, size);
}

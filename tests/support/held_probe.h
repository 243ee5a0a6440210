// An address probe whose answer the test gives when it likes, so that it can act while a
// window waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "setting_form.h"

namespace kzd::test {

struct HeldProbe {
  AddressProbe Probe() {
    return [this](std::uint32_t address, std::function<void(int)> done) {
      addresses.push_back(address);
      answer = std::move(done);
    };
  }
  void Answer(int result) {
    const std::function<void(int)> done = std::move(answer);
    answer = nullptr;
    done(result);
  }

  std::vector<std::uint32_t> addresses;  // network order, one per probe asked for
  std::function<void(int)> answer;       // set while a probe waits
};

}  // namespace kzd::test

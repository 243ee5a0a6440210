// The adapters a search covers, for the verbs that look at each of them (the doctor).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "verb.h"
#include "wire_format.h"

namespace kzd::cli {

// What the link's PC side is set from for one adapter.
struct SearchAdapter {
  std::string name;  // empty when no adapter has the address as its first one
  std::string address;
  std::string mask;  // empty when no adapter matched
  std::string broadcast;
  std::array<std::uint8_t, kMacSize> mac{};
};

// Today a search uses the one adapter the host adapter step chooses (--interface pins it).
// False with the reason in `problem` when there is none.
bool SearchAdapters(const GlobalOptions& options, std::vector<SearchAdapter>& adapters,
                    std::string& problem);

}  // namespace kzd::cli

// The adapters a search covers, for the verbs that look at each of them (the doctor).
#pragma once

#include <string>
#include <vector>

#include "unit_link.h"
#include "verb.h"

namespace kzd::cli {

// Every adapter a search goes through (--interface pins one). False with the reason in
// `problem` when there is none.
bool SearchAdapters(const GlobalOptions& options, std::vector<PcSide>& adapters,
                    std::string& problem);

}  // namespace kzd::cli

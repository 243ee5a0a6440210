// The host adapter as every verb sets it up from the global options.
#pragma once

#include "host_adapter.h"
#include "verb.h"

namespace kzd::cli {

// Applies --interface. kExitDone, or kExitBadInput after saying which adapters exist.
int SelectInterface(HostAdapter& host, const GlobalOptions& options);

// Applies --interface and chooses the host address (without opening the endpoint).
// kExitDone, or the exit status after a message saying why there is no usable address.
int ChooseHostAddress(HostAdapter& host, const GlobalOptions& options);

}  // namespace kzd::cli

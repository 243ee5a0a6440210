// The last line of defence around a verb: an exception nothing expected ends kzd01ctl with a
// message and the exit status of a failure, never with an abort and its core dump, so a script
// sees a status it knows and the operator a line that says what went wrong.
#pragma once

#include <functional>

namespace kzd::cli {

// run()'s status; after an exception out of run(), kExitFailed once
// "kzd01ctl: internal error: <what>" is on stderr.
int RunGuarded(const std::function<int()>& run);

}  // namespace kzd::cli

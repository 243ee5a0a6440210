// Moves the calling (single-threaded) test process into a network namespace of its own with
// only loopback up, so tests can bind the tool's fixed ports without clashing with anything.
#pragma once

#include <string>

namespace kzd::test {

// Empty on success; otherwise why it could not be done (typically: not root).
std::string EnterPrivateNetwork();

}  // namespace kzd::test

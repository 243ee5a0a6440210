// The network interfaces the simulator can answer on when none is named: broadcast replies
// leave only through a bound interface, and a host with exactly one besides loopback has an
// obvious choice.
#pragma once

#include <string>
#include <vector>

namespace kzd::sim {

// Names of the interfaces that are up, loopback excepted, each once, sorted by name.
// On failure empty, with `error` saying why.
std::vector<std::string> UpInterfaces(std::string& error);

}  // namespace kzd::sim

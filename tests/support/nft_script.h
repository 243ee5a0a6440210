// nftables in the test's own network namespace: a script loaded with `nft -f`, and the
// drop-by-default firewall the doctor and the GUI's reasons are tried against. A stateful
// firewall that accepts only established connections drops every unit's reply: a reply to a
// broadcast never matches the connection the request opened.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run_program.h"

namespace kzd::test {

inline constexpr const char* kDropByDefaultFirewall =
    "table inet kzdwall {\n"
    "  chain input { type filter hook input priority 0; policy drop;\n"
    "    ct state established,related accept\n"
    "  }\n"
    "}\n";

// The rule that lets the replies in again.
inline constexpr const char* kAllowTheReplies =
    "add rule inet kzdwall input udp dport 51310 accept\n";

inline ProgramResult Nft(const std::string& script) {
  const std::string path = "/tmp/kzd-test-" + std::to_string(getpid()) + ".nft";
  std::ofstream(path) << script;
  ProgramResult result = RunProgram("/usr/sbin/nft", {"-f", path});
  std::remove(path.c_str());
  return result;
}

}  // namespace kzd::test

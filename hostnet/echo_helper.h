// The echo helper: a small program of its own, the only one of the tool that carries the
// file capability cap_net_raw.
//
// A process that cannot open an ICMP socket itself (its groups are not admitted to ping
// sockets, it is not root and holds no capability) has the helper send its echoes. The helper
// opens its raw socket first, gives the capability up and then probes only the addresses it is
// given, so neither the GUI nor kzd01ctl ever holds a capability, and no caller gets a raw
// socket to use as it likes. Its command line:
//
//   kzd01-echo-probe A.B.C.D ...   one line per address, in the order given: "free",
//                                  "in use" or "cannot probe"; exit 0, 2 for a bad command line
//   kzd01-echo-probe --check       the ICMP socket it can open: "ping", "raw" or "none"
//                                  (exit 1 for none)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deadline_timer.h"

namespace kzd {

inline constexpr const char* kEchoHelperName = "kzd01-echo-probe";
// One run probes at most this many addresses, each at most once.
inline constexpr std::size_t kEchoHelperMaxAddresses = 256;
// The helper's own wait for answers, plus the time to start it on a loaded machine.
inline constexpr int kEchoHelperWaitMs = 3000;

// "free", "in use" or "cannot probe", as the helper and `kzd01ctl probe` print a result.
const char* EchoResultText(int result);
std::optional<int> EchoResultOfText(std::string_view text);

// The installed helper: the one in the libexec folder beside this program's own folder, else
// the one at the path the package installs it to. Empty when neither is there.
const std::string& FindEchoHelper();

// Probes the addresses through the helper at `path`: `done` gets one result per address, in
// the order given (kProbeImpossible for every one it did not answer), once the helper has
// ended or kEchoHelperWaitMs have passed (then the helper is stopped). Cancelling `timer`
// abandons the probe and stops the helper; no helper process outlives its probe.
void ProbeAddressesThroughHelper(const std::string& path,
                                 const std::vector<std::uint32_t>& addressesNetOrder,
                                 DeadlineTimer& timer,
                                 std::function<void(std::vector<int> results)> done);

// Runs `path --check` and waits for it (at most kEchoHelperWaitMs): the socket kind it
// printed, "ping", "raw" or "none"; empty when it could not be run or printed nothing else.
std::string CheckEchoHelper(const std::string& path);

}  // namespace kzd

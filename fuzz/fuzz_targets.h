// Every fuzz target of the project: the body libFuzzer runs for one input, by name.
//
// A body returns 0 and ends the process (Check) when a rule was broken. The libFuzzer
// executables wrap one body each; the regression test replays stored inputs through them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kzd::fuzz {

using TargetBody = int (*)(const std::uint8_t* data, std::size_t size);

// Datagrams through a real endpoint socket: receive, cut, judge, drain.
int FuzzReceiveFrame(const std::uint8_t* data, std::size_t size);
// Reply waits for one command code over arbitrary datagrams.
int FuzzWaitReply(const std::uint8_t* data, std::size_t size);
// Every request builder and reply reader of the unit commands, in any order.
int FuzzReaders(const std::uint8_t* data, std::size_t size);
// A whole search, the list it fills and the table and JSON the command line prints.
int FuzzSearchSequence(const std::uint8_t* data, std::size_t size);
// A whole setting sequence against whatever the unit answers.
int FuzzSettingSequence(const std::uint8_t* data, std::size_t size);
// Self check, LED blink and the reachability check against whatever the unit answers.
int FuzzSelfCheck(const std::uint8_t* data, std::size_t size);
// The simulator's handling of any datagram reaching its socket.
int FuzzSimRequest(const std::uint8_t* data, std::size_t size);
// Venue plans as spreadsheets save them: refused by line, or read back the same once written.
int FuzzPlanReader(const std::uint8_t* data, std::size_t size);
// The firewall walk over any nftables ruleset: a verdict after bounded work.
int FuzzFirewallWalk(const std::uint8_t* data, std::size_t size);
// Many units' channels on one port: each datagram to its own unit, every wait ended.
int FuzzDemultiplexer(const std::uint8_t* data, std::size_t size);
// The simulator's unit files: refused by place, or read back the same from the state dump.
int FuzzSimUnitFile(const std::uint8_t* data, std::size_t size);
// A plan checked against simulated units, then written side by side: no address held twice.
int FuzzCommissionRun(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;
  TargetBody body;
};

// Test names and messages show a target by its name.
inline void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

inline constexpr Target kTargets[] = {
    {"receive_frame", FuzzReceiveFrame},
    {"wait_reply", FuzzWaitReply},
    {"readers", FuzzReaders},
    {"search_sequence", FuzzSearchSequence},
    {"setting_sequence", FuzzSettingSequence},
    {"self_check", FuzzSelfCheck},
    {"sim_request", FuzzSimRequest},
    {"plan_reader", FuzzPlanReader},
    {"firewall_walk", FuzzFirewallWalk},
    {"demultiplexer", FuzzDemultiplexer},
    {"sim_unit_file", FuzzSimUnitFile},
    {"commission_run", FuzzCommissionRun},
};

}  // namespace kzd::fuzz

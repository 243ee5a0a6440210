// What the doctor's checklist learns from the PC: the UDP sockets and who holds them, what the
// process may do for the address probe, the firewall's rules and a live search pass.
// SystemHostFacts reads them from the running system; tests hand in facts of their own, so the
// checklist's verdicts and words are tried without root, nftables or a LAN.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "echo_probe.h"
#include "iptables_save.h"
#include "live_search_pass.h"
#include "probe_ability.h"
#include "proc_net_udp.h"
#include "unit_link.h"

namespace kzd {

// The firewall's rules, or why they could not be read.
struct FirewallRules {
  enum class Access { kRead, kNeedsRoot, kNftFailed, kNotJson };
  Access access = Access::kRead;
  nlohmann::json ruleset;  // `nft -j list ruleset`, parsed
  SavedRules saved;        // `iptables-nft-save`; empty where it is missing or fails
};

class HostFacts {
 public:
  virtual ~HostFacts() = default;

  // Every socket of the kernel's UDP tables, IPv4 and IPv6.
  virtual std::vector<UdpSocketEntry> UdpSockets() = 0;
  // The processes with a descriptor on the socket with this inode, "pid 123 (kzd01-sim)" joined
  // by ", "; empty when this user can see none of them.
  virtual std::string SocketHolders(unsigned long inode) = 0;
  virtual ProbeFacts ProbePermissions() = 0;
  // The kind of ICMP socket that opens for the address probe; nothing when none does.
  virtual std::optional<EchoSocketKind> OpenEchoSocket() = 0;
  virtual FirewallRules ReadFirewall() = 0;
  // One live search pass out of the adapter, as RunLivePass (live_search_pass.h).
  virtual bool LivePass(const PcSide& adapter, const std::function<bool()>& stop,
                        LivePassCounts& counts, std::string& problem) = 0;
};

}  // namespace kzd

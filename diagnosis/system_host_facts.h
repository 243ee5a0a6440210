// HostFacts of the running system: /proc for sockets, holders and permissions, `nft` and
// `iptables-nft-save` for the firewall, a real ICMP socket and a real live pass. Reading the
// firewall needs root, and other users' processes are seen only as root.
#pragma once

#include "host_facts.h"

namespace kzd {

class SystemHostFacts : public HostFacts {
 public:
  std::vector<UdpSocketEntry> UdpSockets() override;
  std::string SocketHolders(unsigned long inode) override;
  ProbeFacts ProbePermissions() override;
  std::optional<EchoSocketKind> OpenEchoSocket() override;
  FirewallRules ReadFirewall() override;
  bool LivePass(const PcSide& adapter, const std::function<bool()>& stop, LivePassCounts& counts,
                std::string& problem) override;
};

}  // namespace kzd

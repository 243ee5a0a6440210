// HostAdapter: what the tool knows about the PC's own side of the LAN.
//
// It chooses the PC's IPv4 address, finds the adapter that carries it as its first address
// (for the subnet mask and the MAC), and writes the result into the UnitLink it was given:
// the sender MAC of every request, the PC address and broadcast recorded with each found unit,
// and the address the UDP endpoint binds to. The main window (or the command line) owns one
// for its whole life and runs RefreshHostAdapter at start-up and before every search, so an
// adapter change takes effect at the next search.
//
// The host address is the first non-loopback address the host name resolves to. Hosts files
// commonly map the name to 127.0.0.1 or 127.0.1.1, which would bind the tool to loopback; so
// when no other address remains, or the name does not resolve, the first IPv4 address of the
// first adapter that is up, not loopback and broadcast-capable is used. A PC with several
// adapters can name one with SelectInterface, which then decides alone.
//
// A search goes through every adapter that is up, not loopback and broadcast-capable (each
// with its first IPv4 address), or through the one named; the host address above is the
// current PC side until the search ties each unit to the adapter it answered on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_network_source.h"
#include "system_host_network.h"
#include "udp_socket.h"
#include "unit_link.h"

namespace kzd {

inline constexpr std::size_t kHostNameSize = 256;

class HostAdapter {
 public:
  // Writes into comm, which must outlive this object; asks source about the system.
  explicit HostAdapter(UnitLink& comm, HostNetworkSource& source = RealHostNetwork());
  HostAdapter(const HostAdapter&) = delete;
  HostAdapter& operator=(const HostAdapter&) = delete;

  // Ties the step to the adapter of this name, or to the address that carries this label
  // ("eth0:1") and so to its adapter; an empty name restores the host-name rule and every
  // adapter. False, with the reason in problem, when nothing has the name; the choice is
  // unchanged.
  bool SelectInterface(const std::string& name, std::string& problem);

  // Reads the host name and fills the host's address list; resets the cursor.
  void CountHostAddresses();
  // Takes the address at the cursor; false when the list is used up.
  bool NextHostAddress();
  // Fills hostMaskText, hostMac and hostAdapterName from the adapter whose first address is
  // hostAddressText. False only when the adapter list could not be obtained.
  bool FindAdapterOfAddress();
  // Computes hostBroadcastText and copies the host values into UnitLink and its endpoint.
  void ApplyHostAddress();
  // The sides a search goes through: every usable adapter, or the one chosen by name. Empty
  // when none qualifies or the adapter list cannot be obtained.
  std::vector<PcSide> ListSearchSides();
  // The whole step without touching the endpoint: count, take the first address, find its
  // adapter, apply, and hand UnitLink the search sides (kept as they were when there are
  // none). False when the host has no address; nothing is copied then.
  bool ChooseHostAddress();
  // ChooseHostAddress, then closes and re-opens the endpoint on the new address. When the host
  // has no address the endpoint is left as it was. True when an address was taken.
  bool RefreshHostAdapter();

  std::uint32_t hostAddressIndex = 0;
  std::uint32_t hostAddress = 0;  // network order
  char hostBroadcastText[kAddressTextSize]{};
  char hostAddressText[kAddressTextSize]{};
  char hostMaskText[kAddressTextSize]{};  // empty when no adapter matched
  std::uint8_t hostMac[kMacSize]{};       // zero when no adapter matched
  char hostName[kHostNameSize]{};
  std::vector<std::uint32_t> hostAddresses;  // network order, loopback left out
  std::uint32_t hostAddressCount = 0;
  std::string hostAdapterName;  // the matching adapter; empty when none matched
  int hostAdapterIndex = 0;     // its interface index; 0 when none matched
  std::string interfaceName;    // the adapter chosen by name; empty for the host-name rule

 private:
  UnitLink& comm_;
  HostNetworkSource& source_;
};

// The subnet-directed broadcast (A AND M) OR (NOT M) of the two texts as inet_addr reads them;
// an empty or unreadable mask reads as 255.255.255.255.
std::string BroadcastText(const char* addressText, const char* maskText);

}  // namespace kzd

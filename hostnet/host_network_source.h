// What the host adapter step asks of the operating system, as plain records.
//
// HostAdapter reads the host name, the host's resolved addresses and the adapter list only
// through HostNetworkSource, so its rules (loopback filtering, first-address matching,
// broadcast computation) run in unit tests on tables; SystemHostNetwork is the real source.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "wire_format.h"

namespace kzd {

struct AdapterAddress {
  AdapterAddress() = default;
  // Most addresses carry no label, so tables of them may leave it out.
  AdapterAddress(std::string address, std::string mask, std::string addressLabel = {})
      : addressText(std::move(address)),
        maskText(std::move(mask)),
        label(std::move(addressLabel)) {}

  std::string addressText;  // dotted, as the adapter reports it
  std::string maskText;
  std::string label;  // the address's label ("eth0:1"); empty when it has none
};

struct AdapterRecord {
  std::string name;
  int index = 0;                                         // interface index; 0 when unknown
  std::array<std::uint8_t, kMacSize> hardwareAddress{};  // zero when the adapter has none
  bool up = false;
  bool loopback = false;
  bool broadcast = false;  // broadcast-capable
  // IPv4 addresses in the adapter's own order; only the first is ever matched.
  std::vector<AdapterAddress> addresses;
};

class HostNetworkSource {
 public:
  virtual ~HostNetworkSource() = default;

  // The host name into buffer (NUL-terminated); false when it cannot be read.
  virtual bool HostName(char* buffer, std::size_t size) = 0;
  // The IPv4 addresses the name resolves to, network order, in the resolver's order; empty
  // when the name does not resolve.
  virtual std::vector<std::uint32_t> ResolveHost(const char* name) = 0;
  // Every adapter in interface index order; false when the list cannot be obtained.
  virtual bool ListAdapters(std::vector<AdapterRecord>& adapters) = 0;
};

}  // namespace kzd

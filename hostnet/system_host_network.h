// The real host network source: gethostname, the resolver and getifaddrs.
#pragma once

#include "host_network_source.h"

namespace kzd {

class SystemHostNetwork final : public HostNetworkSource {
 public:
  bool HostName(char* buffer, std::size_t size) override;
  std::vector<std::uint32_t> ResolveHost(const char* name) override;
  bool ListAdapters(std::vector<AdapterRecord>& adapters) override;
};

// The process-wide instance the tool uses.
HostNetworkSource& RealHostNetwork();

}  // namespace kzd

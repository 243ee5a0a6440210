#include "search_adapters.h"

#include <algorithm>

#include "host_adapter.h"

namespace kzd::cli {

bool SearchAdapters(const GlobalOptions& options, std::vector<SearchAdapter>& adapters,
                    std::string& problem) {
  UnitLink comm;
  HostAdapter host(comm);
  if (!host.SelectInterface(options.interfaceName, problem)) {
    return false;
  }
  if (!host.ChooseHostAddress()) {
    problem = options.interfaceName.empty()
                  ? "the host name resolves to no address but loopback, and no adapter is up, "
                    "broadcast-capable and has an IPv4 address"
                  : "adapter \"" + options.interfaceName + "\" has no IPv4 address";
    return false;
  }
  SearchAdapter adapter;
  adapter.name = host.hostAdapterName;
  adapter.address = host.hostAddressText;
  adapter.mask = host.hostMaskText;
  adapter.broadcast = host.hostBroadcastText;
  std::copy(std::begin(host.hostMac), std::end(host.hostMac), adapter.mac.begin());
  adapters.push_back(adapter);
  return true;
}

}  // namespace kzd::cli

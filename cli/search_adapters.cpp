#include "search_adapters.h"

#include "host_adapter.h"

namespace kzd::cli {

bool SearchAdapters(const GlobalOptions& options, std::vector<PcSide>& adapters,
                    std::string& problem) {
  UnitLink comm;
  HostAdapter host(comm);
  if (!host.SelectInterface(options.interfaceName, problem)) {
    return false;
  }
  adapters = host.ListSearchSides();
  if (adapters.empty()) {
    problem = options.interfaceName.empty()
                  ? "no adapter is up, broadcast-capable and has an IPv4 address"
                  : "adapter \"" + options.interfaceName + "\" has no IPv4 address";
    return false;
  }
  return true;
}

}  // namespace kzd::cli

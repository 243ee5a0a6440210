/*
 * Lists adapters over a link made for this call alone; a refused interface name returns before
 * `adapters` is touched.
 */
#include "search_adapters.h"

#include "checklist.h"
#include "host_adapter.h"

namespace kzd::cli {

bool SearchAdapters(const GlobalOptions& options, std::vector<PcSide>& adapters,
                    std::string& problem) {
  UnitLink comm;
  HostAdapter host(comm);
  if (!host.SelectInterface(options.interfaceName, problem)) {
    return false;
  }
  return ChecklistAdapters(host, adapters, problem);
}

}  // namespace kzd::cli

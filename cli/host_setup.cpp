/*
 * Settles the adapter and address a verb works with, turning each refusal by HostAdapter into a
 * stderr message and an exit status. The interface is selected first, so a bad --interface ends
 * with kExitBadInput before an address is sought.
 */
#include "host_setup.h"

#include "cli_output.h"
#include "exit_codes.h"

namespace kzd::cli {

int SelectInterface(HostAdapter& host, const GlobalOptions& options) {
  std::string problem;
  if (!host.SelectInterface(options.interfaceName, problem)) {
    PrintMessage(problem);
    return kExitBadInput;
  }
  return kExitDone;
}

int ChooseHostAddress(HostAdapter& host, const GlobalOptions& options) {
  if (const int status = SelectInterface(host, options); status != kExitDone) {
    return status;
  }
  if (!host.ChooseHostAddress()) {
    // With no --interface the whole search came up empty; with one, just that adapter lacks an
    // address.
    if (options.interfaceName.empty()) {
      PrintMessage(
          "no usable network adapter: the host name resolves to no address but loopback, and no "
          "adapter is up, broadcast-capable and has an IPv4 address (pick one with --interface)");
    } else {
      PrintMessage("adapter \"" + options.interfaceName + "\" has no IPv4 address");
    }
    return kExitNoAdapter;
  }
  return kExitDone;
}

}  // namespace kzd::cli

// kzd01ctl adapter: the adapter, address, mask, MAC and broadcast the tool will use.
#include "address_text.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "host_setup.h"
#include "verb.h"

namespace kzd::cli {

namespace {

int RunAdapter(const GlobalOptions& options) {
  UnitLink comm;
  HostAdapter host(comm);
  if (const int status = ChooseHostAddress(host, options); status != kExitDone) {
    return status;
  }
  if (host.hostAdapterName.empty()) {
    PrintMessage(std::string("no adapter has ") + host.hostAddressText +
                 " as its first address: requests will carry the sender MAC "
                 "00:00:00:00:00:00 and units will not answer");
  }
  const std::string mac = MacText(comm.PcMac());
  if (options.json) {
    PrintJson({{"interface", host.hostAdapterName},
               {"address", comm.PcAddress()},
               {"mask", host.hostMaskText},
               {"mac", mac},
               {"broadcast", comm.PcBroadcast()}});
  } else {
    PrintFields({{"interface", host.hostAdapterName.empty() ? "-" : host.hostAdapterName},
                 {"address", comm.PcAddress()},
                 {"mask", host.hostMaskText[0] == '\0' ? "-" : host.hostMaskText},
                 {"mac", mac},
                 {"broadcast", comm.PcBroadcast()}});
  }
  return kExitDone;
}

}  // namespace

Verb AddAdapterVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "adapter", "Show the adapter, address, mask, MAC and broadcast the tool will use");
  return {command, [&options] { return RunAdapter(options); }};
}

}  // namespace kzd::cli

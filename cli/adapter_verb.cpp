// kzd01ctl adapter: every adapter a search goes through, with the address, mask, MAC and
// broadcast the tool uses on it.
#include "address_text.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "host_setup.h"
#include "terminal_text.h"
#include "verb.h"

namespace kzd::cli {

namespace {

// Settles the host address first and returns that status if it fails, before listing anything.
// Then it walks the link's search sides, printing text blocks as it goes but collecting JSON
// entries for one array at the end.
int RunAdapter(const GlobalOptions& options) {
  UnitLink comm;
  HostAdapter host(comm);
  if (const int status = ChooseHostAddress(host, options); status != kExitDone) {
    return status;
  }
  auto json = nlohmann::ordered_json::array();
  bool first = true;
  for (const PcSide& side : comm.SearchSides()) {
    // Only a warning: the side is still listed after it, with its interface shown as "-" in the
    // text form.
    if (side.adapterName.empty()) {
      PrintMessage("no adapter has " + side.address +
                   " as its first address: requests will carry the sender MAC "
                   "00:00:00:00:00:00 and units will not answer");
    }
    const std::string mac = MacText(side.mac);
    const std::string name = TerminalTextOfUtf8(side.adapterName);
    if (options.json) {
      json.push_back({{"interface", name},
                      {"address", side.address},
                      {"mask", side.mask},
                      {"mac", mac},
                      {"broadcast", side.broadcast}});
      continue;
    }
    if (!first) {
      PrintLine("");
    }
    first = false;
    PrintFields({{"interface", name.empty() ? "-" : name},
                 {"address", side.address},
                 {"mask", side.mask.empty() ? "-" : side.mask},
                 {"mac", mac},
                 {"broadcast", side.broadcast}});
  }
  // Printed even when no side was found, so a JSON reader still gets an array, then an empty one.
  if (options.json) {
    PrintJson(json);
  }
  return kExitDone;
}

}  // namespace

// The action holds `options` by reference, so it sees the values present when the verb runs, and
// the caller must keep them alive until then.
Verb AddAdapterVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "adapter", "Show every adapter a search uses, with its address, mask, MAC and broadcast");
  return {command, [&options] { return RunAdapter(options); }};
}

}  // namespace kzd::cli

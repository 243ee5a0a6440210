// kzd01ctl search: the five-pass search, printed as the device list shows it.
#include <iostream>
#include <memory>

#include "cli_output.h"
#include "exit_codes.h"
#include "unit_listing.h"
#include "unit_search.h"
#include "verb.h"

namespace kzd::cli {

namespace {

int RunSearchVerb(const GlobalOptions& options, bool oneDatagram, bool csv, bool quick) {
  if (const int status = CheckOutputFormat(options.json, csv); status != kExitDone) {
    return status;
  }
  UnitLink comm;
  MemoryDeviceListView list;
  const SearchReading reading =
      oneDatagram ? SearchReading::kOneDatagram : SearchReading::kDrainWaiting;
  const SearchPace pace = quick ? SearchPace::kQuick : SearchPace::kFivePasses;
  if (const int status = RunSearch(comm, list, options, reading, pace); status != kExitDone) {
    return status;
  }
  if (csv) {
    std::cout << SearchCsv(list, comm.Devices());
  } else {
    std::cout << (options.json ? SearchJson(list, comm.Devices())
                               : SearchTable(list, comm.Devices()));
  }
  if (comm.Devices().count == 0) {
    PrintMessage(
        "no unit answered; `kzd01ctl doctor` checks the adapter, the port, the firewall "
        "and what came back");
  }
  return kExitDone;
}

}  // namespace

Verb AddSearchVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command =
      app.add_subcommand("search", "Find every unit on the adapter's segment (five passes)");
  auto oneDatagram = std::make_shared<bool>(false);
  auto csv = std::make_shared<bool>(false);
  auto quick = std::make_shared<bool>(false);
  command->add_flag("--csv", *csv,
                    "Print the list as CSV (a header row, CR LF line ends), the start of a plan "
                    "for apply");
  command->add_flag("--quick", *quick,
                    "End as soon as a pass (the second or later) finds no new unit and every "
                    "unit has sent its device information");
  // Reads one reply per poll, as units were read before polls drained every waiting reply;
  // only for measuring how many units that loses. Not shown in the help.
  command->add_flag("--one-datagram-per-poll", *oneDatagram)->group("");
  return {command, [&options, oneDatagram, csv, quick] {
            return RunSearchVerb(options, *oneDatagram, *csv, *quick);
          }};
}

}  // namespace kzd::cli

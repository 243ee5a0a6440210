/*
 * Takes a verb from an empty link to a unit it may act on, in nested steps: SelectUnitForOption
 * calls SearchAndSelect, which calls RunSearch. A step that fails has its exit status handed up
 * unchanged, so the verb can return it as its own. The caller owns the link and the row list, and
 * both are refilled by a search; a unit pointer from an earlier search must be dropped before
 * searching again.
 */
#include "unit_search.h"

#include <string>

#include "address_text.h"
#include "ansi_text.h"
#include "applied_report.h"
#include "cli_output.h"
#include "console_progress_view.h"
#include "exit_codes.h"
#include "host_setup.h"
#include "interrupt_signal.h"
#include "option_operations.h"
#include "phase_timing.h"
#include "realtime_step_timer.h"
#include "terminal_text.h"
#include "unit_report_text.h"

namespace kzd::cli {

namespace {

// What the main window shows before the option dialog when two units share an address: a
// unicast to it would reach either of them.
constexpr const wchar_t* kSharedAddressMessage =
    L"IP address of selected KZD has collided with IP address of other KZD.\nPlease set it to "
    L"another IP address.";

}  // namespace

int RunSearch(UnitLink& comm, MemoryDeviceListView& list, const GlobalOptions& options,
              SearchReading reading, SearchPace pace) {
  HostAdapter host(comm);
  if (const int status = ChooseHostAddress(host, options); status != kExitDone) {
    return status;
  }
  if (!comm.ReopenSocket()) {
    PrintMessage(std::string("cannot open UDP port ") + kPcPortText + " on " + comm.PcAddress() +
                 " (is another copy of the tool running on this adapter?)");
    return kExitNoAdapter;
  }
  // Rows and device records are emptied together, because a unit's row is found by its number and
  // leftovers of an earlier search would no longer match.
  list.DeleteAllRows();
  comm.Devices().RemoveAll();
  PadDeviceRows(list, 0);

  RealTimeStepTimer timer;
  ConsoleProgressView progress;
  SearchSequence search(comm, timer, progress, list, reading, pace);
  PhaseTiming timing(options.timings, "search");
  search.Start();
  // Blocks while timer ids are fed to the sequence, until the progress view holds an end result. A
  // result that tests true means a signal ended the run first.
  if (timer.Run([&](int id) { search.OnTimer(id); },
                [&] { return progress.endResult.has_value(); })) {
    PrintMessage("interrupted during the search");
    return InterruptedExitStatus();
  }
  timing.Stop("nominal-ms=" + std::to_string(kNominalSearchMs) +
              " listed=" + std::to_string(comm.Devices().count));
  // A search that finds no unit is still a success here; callers that need one must check, as
  // SearchAndSelect does.
  return kExitDone;
}

int SearchAndSelect(UnitLink& comm, MemoryDeviceListView& list, const GlobalOptions& options,
                    std::string_view macText, const DeviceNode*& unit, SearchPace pace) {
  // Parsed first, so a mistyped address is refused without waiting for a search.
  const auto mac = ParseMacText(macText);
  if (!mac) {
    PrintMessage("malformed MAC address \"" + std::string(macText) +
                 "\": expected six hexadecimal bytes such as 02:00:00:01:02:03");
    return kExitBadInput;
  }
  if (const int status = RunSearch(comm, list, options, SearchReading::kDrainWaiting, pace);
      status != kExitDone) {
    return status;
  }
  unit = comm.Devices().FindByMac(*mac);
  if (unit == nullptr) {
    PrintMessage("no unit with MAC " + MacText(*mac) + " answered the search");
    return kExitNotFound;
  }
  list.Select(unit->number);
  return kExitDone;
}

int SelectUnitForOption(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                        const GlobalOptions& options, std::string_view macText,
                        const DeviceNode*& unit, std::string& refusal) {
  if (const int status = SearchAndSelect(comm, list, options, macText, unit); status != kExitDone) {
    return status;
  }
  // Fills `refusal` only for the two gates below, where `unit` is already set. RunSelfCheckVerb
  // relies on that: it builds JSON from the unit only when the text is not empty.
  const auto refuse = [&refusal](const wchar_t* message) {
    PrintMessage(Utf8FromWide(message));
    refusal = MessageOnOneLine(message);
    return kExitFailed;
  };
  if (comm.Devices().IsIpShared(unit->ipAddress)) {
    return refuse(kSharedAddressMessage);
  }
  // Starts false, so a wait that ends without a pass counts as unreachable. The callback holds a
  // reference to this local, hence the wait is run to its end before returning.
  bool reachable = false;
  IsUnitReachable(comm, *unit, [&reachable](bool passed) { reachable = passed; });
  waits.Run();
  // Tested before the result: a wait cut short by a signal also leaves `reachable` false and would
  // be told as an unreachable unit.
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  if (!reachable) {
    return refuse(kUnreachableUnitMessage);
  }
  return kExitDone;
}

nlohmann::ordered_json UnitOutcomeJson(const MemoryDeviceListView& list, const DeviceNode& unit,
                                       const std::string& outcome, const std::string& message) {
  return {{"mac", MacText(unit.unitMac)},
          {"name", ShownName(list, unit)},
          {"outcome", outcome},
          {"message", message}};
}

}  // namespace kzd::cli

// The search as the verbs run it: the host adapter step, the endpoint opened on its address,
// then the same five-pass search the GUI runs, on a real-time step timer, into a list held in
// memory. Verbs that act on one unit search first and pick the unit by its MAC address.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "memory_device_list_view.h"
#include "poll_loop.h"
#include "search_sequence.h"
#include "unit_link.h"
#include "verb.h"

namespace kzd::cli {

// kExitDone with the found units in comm.Devices() and their rows in `list`; otherwise the
// exit status after a message (no usable adapter, the port cannot be opened).
int RunSearch(UnitLink& comm, MemoryDeviceListView& list, const GlobalOptions& options,
              SearchReading reading = SearchReading::kDrainWaiting,
              SearchPace pace = SearchPace::kFivePasses);

// Searches, then finds the unit with this MAC and selects its row, as the operator
// selects it in the GUI. kExitDone with `unit` set, or the exit status after a message: 2 for a
// malformed MAC, 3 when no unit has it.
int SearchAndSelect(UnitLink& comm, MemoryDeviceListView& list, const GlobalOptions& options,
                    std::string_view macText, const DeviceNode*& unit,
                    SearchPace pace = SearchPace::kFivePasses);

// SearchAndSelect, then the gates the GUI passes before its option commands: no other listed
// unit shares the unit's address, and the unit answers on its own address. kExitDone with the
// unit's row selected and `unit` set; otherwise SearchAndSelect's status, or kExitFailed after
// the message the GUI would show, with `unit` set and the message, on one line, in `refusal`.
int SelectUnitForOption(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                        const GlobalOptions& options, std::string_view macText,
                        const DeviceNode*& unit, std::string& refusal);

// What --json prints for a verb's outcome on one unit: {"mac", "name" (ShownName), "outcome",
// "message"}; texts escaped, as in every JSON the tool prints.
nlohmann::ordered_json UnitOutcomeJson(const MemoryDeviceListView& list, const DeviceNode& unit,
                                       const std::string& outcome, const std::string& message);

}  // namespace kzd::cli

// A whole search over whatever the segment sends back, then the table and JSON kzd01ctl prints
// from the list it left. The search must end in bounded time, every listed unit must have its
// row with its own texts, and nothing a unit sent may reach the terminal as a control
// character or break the JSON.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "address_text.h"
#include "ansi_text.h"
#include "fake_clock.h"
#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "memory_device_list_view.h"
#include "recording_progress_view.h"
#include "search_sequence.h"
#include "unit_listing.h"

namespace kzd::fuzz {

namespace {

// Five passes of about a second, a little more when sends fail; far below these.
constexpr int kMaxTicks = 5000;
constexpr long long kMaxSearchMs = 15000;

void CheckRows(const UnitLink& comm, const MemoryDeviceListView& list) {
  // Six rows while fewer than six units are listed; from the sixth unit on, the one
  // placeholder row left below the units stays.
  const int units = static_cast<int>(comm.Devices().count);
  Check(list.RowCount() == (units < kMinimumDeviceRows ? kMinimumDeviceRows : units + 1),
        "one row per unit, at least six rows");
  for (const DeviceNode* node = comm.Devices().head; node != nullptr; node = node->next) {
    const auto& row = list.Rows()[node->number];
    Check(row.cells[kColumnMac] == WideFromAscii(MacText(node->unitMac)),
          "a unit's row is its own");
    Check(row.cells[kColumnName] == WideFromAnsi(node->name, sizeof node->name),
          "the name cell is the unit's name");
    Check(row.background == RowBackground(node->number), "rows are striped");
  }
  for (int row = comm.Devices().count; row < list.RowCount(); ++row) {
    Check(!IsUnitRow(list, row), "placeholder rows stay empty");
  }
}

// Plain text for a terminal: line feeds, printable ASCII and UTF-8 of printable characters.
void CheckTerminalSafe(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    Check(byte == '\n' || (byte >= 0x20 && byte != 0x7F),
          "no C0 control or DEL reaches the terminal");
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
    Check(!(byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F),
          "no C1 control reaches the terminal");
  }
}

void CheckPrintouts(const UnitLink& comm, const MemoryDeviceListView& list) {
  const std::string table = SearchTable(list, comm.Devices());
  CheckTerminalSafe(table);
  Check(std::count(table.begin(), table.end(), '\n') == comm.Devices().count + 1,
        "the table has a heading line and one line per unit");

  const std::string text = SearchJson(list, comm.Devices());
  Check(std::all_of(text.begin(), text.end(),
                    [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }),
        "the JSON is printable ASCII");
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  Check(json.is_array() && json.size() == comm.Devices().count, "the JSON lists every unit");
  std::size_t i = 0;
  for (const DeviceNode* node = comm.Devices().head; node != nullptr; node = node->next, ++i) {
    Check(json[i]["name"] == Utf8FromWide(WideFromAnsi(node->name, sizeof node->name)),
          "a name survives the JSON unchanged");
  }
}

}  // namespace

int FuzzSearchSequence(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  FuzzEndpoint endpoint(input);
  UnitLink comm(endpoint);
  comm.SetPcSide(kPcMac, "", "");
  const std::uint8_t setup = input.Byte();
  const auto reading =
      (setup & 1) != 0 ? SearchReading::kOneDatagram : SearchReading::kDrainWaiting;
  // A socket that breaks after a number of sends: every later send fails.
  const int sendsBeforeBreak = (setup & 0x80) != 0 ? (setup >> 1) & 0x3F : -1;

  test::FakeClock clock;
  test::RecordingProgressView progress(&clock);
  MemoryDeviceListView list;
  PadDeviceRows(list, 0);
  SearchSequence search(comm, clock, progress, list, reading);
  search.Start();
  const int ticks = clock.Run(
      [&](int id) {
        endpoint.failSends = sendsBeforeBreak >= 0 &&
                             endpoint.sends.size() >= static_cast<std::size_t>(sendsBeforeBreak);
        search.OnTimer(id);
      },
      kMaxTicks);
  Check(ticks < kMaxTicks && clock.Idle() && progress.endResult == kEndCancel,
        "a search ends by itself");
  Check(clock.Now() <= kMaxSearchMs, "a search ends in bounded time");
  Check(std::is_sorted(progress.positions.begin(), progress.positions.end()) &&
            (progress.positions.empty() || progress.positions.back() <= 100),
        "the bar only moves forward");
  CheckRows(comm, list);
  CheckPrintouts(comm, list);
  return 0;
}

}  // namespace kzd::fuzz

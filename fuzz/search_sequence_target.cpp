// A whole search over whatever the segment sends back, then the table and JSON kzd01ctl prints
// from the list it left. The search must end in bounded time, every listed unit must have its
// row with its own texts, and nothing a unit sent may reach the terminal as a control
// character or break the JSON.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The texts a unit's bytes must come out as, worked out here in a few lines rather than by the
// converters the listing uses.

// Six bytes as "00:00:5E:00:53:0A": two upper-case hex digits a byte, colons between.
std::string MacOf(const std::uint8_t* mac) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      text += ':';
    }
    text += kHex[mac[i] >> 4];
    text += kHex[mac[i] & 0x0F];
  }
  return text;
}

// An address as it travels (its first byte first) in dotted decimal.
std::string DottedOf(std::uint32_t netOrder) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &netOrder, 4);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
         std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

// A unit's name: the bytes before the first 0, at most 16.
std::string NameBytes(const DeviceNode& node) {
  return {node.name, strnlen(node.name, kNameSize)};
}

// The character a Windows-1252 byte stands for: the byte's own value but for 0x80 to 0x9F,
// where the code page puts punctuation and letters; its five unassigned bytes stay C1 controls.
std::uint32_t CodePointOf(unsigned char byte) {
  static constexpr std::uint16_t k80To9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return byte >= 0x80 && byte <= 0x9F ? k80To9F[byte - 0x80] : byte;
}

// A Windows-1252 byte in UTF-8, written out: ASCII as it is, 0x80 to 0x9F by the table (the
// five bytes Windows-1252 leaves unassigned stay C1 controls), 0xA0 to 0xFF as Latin-1.
std::string Utf8Of(unsigned char byte) {
  static const char* const k80To9F[32] = {
      "€", "\xC2\x81", "‚",        "ƒ", "„",        "…",        "†", "‡",        "ˆ", "‰", "Š",
      "‹", "Œ",        "\xC2\x8D", "Ž", "\xC2\x8F", "\xC2\x90", "‘", "’",        "“", "”", "•",
      "–", "—",        "˜",        "™", "š",        "›",        "œ", "\xC2\x9D", "ž", "Ÿ",
  };
  if (byte < 0x80) {
    return std::string(1, static_cast<char>(byte));
  }
  if (byte <= 0x9F) {
    return k80To9F[byte - 0x80];
  }
  return {static_cast<char>(byte < 0xC0 ? 0xC2 : 0xC3), static_cast<char>(0x80 | (byte & 0x3F))};
}

// The name in UTF-8, as JSON carries it.
std::string Utf8Name(const std::string& bytes) {
  std::string out;
  for (const char ch : bytes) {
    out += Utf8Of(static_cast<unsigned char>(ch));
  }
  return out;
}

// The name as the table prints it: a backslash doubled, C0 controls, DEL and C1 controls as
// \xHH.
std::string TableName(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const std::uint32_t code = CodePointOf(static_cast<unsigned char>(ch));
    if (code == '\\') {
      out += "\\\\";
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      out += "\\x";
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    } else {
      out += Utf8Of(static_cast<unsigned char>(ch));
    }
  }
  return out;
}

std::wstring Widened(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

void CheckRows(const UnitLink& comm, const MemoryDeviceListView& list) {
  // Six rows while fewer than six units are listed; from the sixth unit on, the one
  // placeholder row left below the units stays.
  const int units = static_cast<int>(comm.Devices().count);
  Check(list.RowCount() == (units < kMinimumDeviceRows ? kMinimumDeviceRows : units + 1),
        "one row per unit, at least six rows");
  for (const DeviceNode* node = comm.Devices().head; node != nullptr; node = node->next) {
    const auto& row = list.Rows()[node->number];
    Check(row.cells[kColumnMac] == Widened(MacOf(node->unitMac)), "a unit's row is its own");
    Check(row.cells[kColumnIp] == Widened(DottedOf(node->ipAddress)) &&
              row.cells[kColumnMask] == Widened(DottedOf(node->subnetMask)),
          "the row shows the unit's address and mask");
    const std::string name = NameBytes(*node);
    std::wstring shown;
    for (const char ch : name) {
      shown += static_cast<wchar_t>(CodePointOf(static_cast<unsigned char>(ch)));
    }
    Check(row.cells[kColumnName] == shown, "the name cell is the unit's name");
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

void CheckPrintouts(const UnitLink& comm, const MemoryDeviceListView& list) {
  const std::string table = SearchTable(list, comm.Devices());
  CheckTerminalSafe(table);
  const std::vector<std::string> lines = Lines(table);
  Check(lines.size() == comm.Devices().count + 1u && table.back() == '\n',
        "the table has a heading line and one line per unit");
  Check(!lines.empty() && lines[0].rfind("Name", 0) == 0, "the heading starts with Name");
  for (const DeviceNode* node = comm.Devices().head; node != nullptr; node = node->next) {
    if (node->number + 1u >= lines.size()) {
      break;
    }
    // The line starts with the name, then at least two blanks, then the MAC.
    const std::string& line = lines[node->number + 1u];
    const std::string name = NameBytes(*node);
    const std::string mac = MacOf(node->unitMac);
    const std::size_t at = line.find(mac);
    Check(at != std::string::npos, "a unit's table line holds its MAC");
    if (at == std::string::npos) {
      continue;
    }
    const std::string before = line.substr(0, at);
    const std::size_t blanks = before.size() - (before.find_last_not_of(' ') + 1);
    Check(blanks >= 2, "two blanks at least between name and MAC");
    const std::string shown = TableName(name);
    Check(before.compare(0, shown.size(), shown) == 0 &&
              before.find_first_not_of(' ', shown.size()) == std::string::npos,
          "the table line starts with the name, escaped");
  }

  const std::string text = SearchJson(list, comm.Devices());
  Check(std::all_of(text.begin(), text.end(),
                    [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }),
        "the JSON is printable ASCII");
  // Not const: a missing member then reads as null rather than failing an assertion.
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  Check(json.is_array() && json.size() == comm.Devices().count, "the JSON lists every unit");
  if (!json.is_array() || json.size() != comm.Devices().count) {
    return;
  }
  std::size_t i = 0;
  for (const DeviceNode* node = comm.Devices().head; node != nullptr; node = node->next, ++i) {
    auto& unit = json[i];
    Check(unit["number"] == node->number && unit["mac"] == MacOf(node->unitMac) &&
              unit["ip"] == DottedOf(node->ipAddress) && unit["mask"] == DottedOf(node->subnetMask),
          "the JSON holds the unit's number, MAC and addresses");
    auto& codes = unit["codes"];
    Check(codes["location"] == node->location && codes["targetTx"] == node->targetTx &&
              codes["bandCode"] == node->bandCode && codes["remoteCh"] == node->remoteCh &&
              codes["customCh"] == node->customCh && unit["newFirmware"] == node->newFirmware &&
              unit["infoUnsupported"] == (node->infoUnsupported != 0),
          "the JSON holds the unit's codes as it reported them");
    Check(unit["name"] == Utf8Name(NameBytes(*node)), "a name survives the JSON unchanged");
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

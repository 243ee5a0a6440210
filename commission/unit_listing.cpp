/*
 * Renders the units found by a search as an aligned text table, as CSV or as JSON. Each form walks
 * the linked list of units and fetches a unit's texts from the list view by its number, while the
 * adapter name comes from the node itself. Table and CSV pass the texts through TerminalText
 * before they are laid out or quoted; JSON takes them as plain UTF-8 and leaves the escaping to
 * the serializer and a last pass over its output.
 */
#include "unit_listing.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "ansi_text.h"
#include "plan_reader.h"
#include "spreadsheet_cell.h"
#include "terminal_text.h"

namespace kzd {

namespace {

// Headings and rows of both the table and the CSV start at this column; they have to agree, or the
// cells would stand under the wrong headings.
constexpr int kFirstShownColumn = kColumnName;

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3
// counts, A9 does not, so the width is 1.
std::size_t DisplayWidth(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

// Needs a width for each cell, no smaller than that cell's own: the subtraction below is unsigned
// and would wrap round to a huge padding. AlignedTable measures the same cells first and so keeps
// this.
void AppendLine(std::string& out, const std::vector<std::string>& cells,
                const std::vector<std::size_t>& widths) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    if (i + 1 < cells.size()) {
      // Fills the column and adds a gap of two: a cell of width 6 in a column of width 10 is
      // followed by 6 blanks.
      line.append(widths[i] - DisplayWidth(cells[i]) + 2, ' ');
    }
  }
  // Names may end in blanks; the line itself does not.
  line.erase(line.find_last_not_of(' ') + 1);
  out += line;
  out += '\n';
}

// The guard goes on before the quoting, so the apostrophe ends up inside the quotes: =a,b becomes
// '=a,b and then "'=a,b".
std::string CsvField(const std::string& cell) {
  const std::string text = SpreadsheetSafe(cell);
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char ch : text) {
    quoted += ch;
    // A quote inside a quoted field is doubled, or a reader would take it for the end of the
    // field.
    if (ch == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

void AppendCsvRecord(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    out += CsvField(fields[i]);
  }
  out += "\r\n";
}

// An adapter's name is the bytes the kernel was given: escaped as the units' texts are.
std::string AdapterNameOf(const DeviceNode& node) {
  // strnlen stops at the end of the array, so a name that fills it without a terminating zero is
  // not read past it.
  return TerminalTextOfUtf8(
      std::string_view(node.pcAdapterName, strnlen(node.pcAdapterName, sizeof node.pcAdapterName)));
}

}  // namespace

// Two passes: the first finds the widest cell of each column, the second pads to it. Lines may
// differ in length; widths only grows, up to the longest line.
std::string AlignedTable(const std::vector<std::vector<std::string>>& lines) {
  std::vector<std::size_t> widths;
  for (const auto& cells : lines) {
    widths.resize(std::max(widths.size(), cells.size()), 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
    }
  }
  std::string out;
  for (const auto& cells : lines) {
    AppendLine(out, cells, widths);
  }
  return out;
}

std::string SearchTable(const DeviceListView& list, const DeviceList& units) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> headings;
  for (int column = kFirstShownColumn; column < kDeviceColumnCount; ++column) {
    headings.push_back(Utf8FromWide(kDeviceColumnHeadings[column]));
  }
  // The headings are an ordinary line, so they count towards the column widths too.
  lines.push_back(headings);
  for (const DeviceNode* node = units.head; node != nullptr; node = node->next) {
    std::vector<std::string> cells;
    for (int column = kFirstShownColumn; column < kDeviceColumnCount; ++column) {
      cells.push_back(TerminalText(list.CellText(node->number, column)));
    }
    lines.push_back(std::move(cells));
  }
  return AlignedTable(lines);
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  AppendCsvRecord(out, fields);
  return out;
}

std::string SearchCsv(const DeviceListView& list, const DeviceList& units) {
  std::string out;
  std::vector<std::string> fields;
  for (int column = kFirstShownColumn; column < kDeviceColumnCount; ++column) {
    fields.push_back(Utf8FromWide(kDeviceColumnHeadings[column]));
  }
  // Beyond the table: the PC adapter each unit answered on (a plan ignores it).
  fields.emplace_back("Interface");
  AppendCsvRecord(out, fields);
  for (const DeviceNode* node = units.head; node != nullptr; node = node->next) {
    // The vector is reused from the headings on; without the clear each record would repeat the
    // fields before it.
    fields.clear();
    for (int column = kFirstShownColumn; column < kDeviceColumnCount; ++column) {
      fields.push_back(TerminalText(list.CellText(node->number, column)));
    }
    fields.push_back(AdapterNameOf(*node));
    AppendCsvRecord(out, fields);
  }
  return out;
}

std::string SearchJson(const DeviceListView& list, const DeviceList& units) {
  // The ordered variant keeps the keys as they are inserted below; the plain json type would sort
  // them by name.
  auto json = nlohmann::ordered_json::array();
  for (const DeviceNode* node = units.head; node != nullptr; node = node->next) {
    const auto cell = [&](int column) { return Utf8FromWide(list.CellText(node->number, column)); };
    // Each inner pair begins with a string, which makes the library build an object from the
    // braces rather than an array.
    json.push_back({
        {"number", node->number},
        {kPlanFieldKeys[kPlanName], cell(kColumnName)},
        {"mac", cell(kColumnMac)},
        {kPlanFieldKeys[kPlanIp], cell(kColumnIp)},
        {kPlanFieldKeys[kPlanMask], cell(kColumnMask)},
        {kPlanFieldKeys[kPlanLocation], cell(kColumnLocation)},
        {kPlanFieldKeys[kPlanTargetTx], cell(kColumnTargetTx)},
        {kPlanFieldKeys[kPlanRemoteCh], cell(kColumnRemoteCh)},
        {"version", cell(kColumnVersion)},
        {"interface", AdapterNameOf(*node)},
        {"newFirmware", node->newFirmware},
        {"infoUnsupported", node->infoUnsupported != 0},
        {"codes",
         {{"location", node->location},
          {"targetTx", node->targetTx},
          {"bandCode", node->bandCode},
          {"remoteCh", node->remoteCh},
          {"customCh", node->customCh}}},
    });
  }
  // ASCII only, so no control character of any code page reaches a terminal raw; DEL is
  // plain ASCII to JSON and can only stand inside a string, so it is escaped by hand.
  std::string text = json.dump(2, ' ', /*ensure_ascii=*/true);
  std::string out;
  for (const char ch : text) {
    if (ch == '\x7F') {
      out += "\\u007f";
    } else {
      out += ch;
    }
  }
  // Without units the text is "[]" and a line end, still a valid document.
  return out + '\n';
}

}  // namespace kzd

// Venue plans as spreadsheets and editors save them: a byte order mark, CR LF or bare CR line
// ends, quoted fields with doubled quotes, semicolons for commas, long and hostile cells, and
// search --json's array with other keys and values. A plan is refused with messages that name
// a line (an entry) it has, or the plan as a whole; every row it takes, written out again in
// its own form, reads back as the same row.
#include <nlohmann/json.hpp>

#include <cctype>
#include <set>
#include <string>

#include "address_text.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "plan_writer.h"

namespace kzd::fuzz {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Headings a plan may carry: search --csv's, search --json's keys, and ones it cannot mean.
constexpr const char* kHeadings[] = {
    "Mac Address", "Name",      "IP Address", "Subnet Mask", "Location",
    "Target TX",   "Remote CH", "Version",    "Number",      "Interface",
    "mac",         "targetTx",  "Colour",     " name ",      ""};

std::string MacCell(FuzzInput& input) {
  const std::uint8_t style = input.Byte();
  std::string mac = MacText(std::array<std::uint8_t, kMacSize>{
      style & 1 ? std::uint8_t{0x02} : std::uint8_t{0x00}, 0x00, 0x5E, 0x00, 0x53, input.Byte()});
  if (style & 2) {
    for (char& ch : mac) {
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
  }
  if (style & 4) {
    mac = "  " + mac + "\t";
  }
  if (style & 8) {
    mac.pop_back();  // a digit short
  }
  return mac;
}

// Any bytes of the input, quotes, separators and line breaks included.
std::string RawCell(FuzzInput& input, std::size_t count) {
  const std::vector<std::uint8_t> bytes = input.Bytes(count);
  return std::string(bytes.begin(), bytes.end());
}

std::string Cell(FuzzInput& input) {
  switch (input.Byte() % 9) {
    case 0:
      return "";
    case 1:
    case 2:
      return MacCell(input);
    case 3:
      return RawCell(input, input.Byte() % 24);
    case 4:  // longer than any unit name
      return std::string(input.Word() % 2048, static_cast<char>('A' + input.Byte() % 26));
    case 5: {  // what a spreadsheet would evaluate, guarded or not
      const std::string guard = input.Byte() & 1 ? "'" : "";
      return guard + "=" + RawCell(input, input.Byte() % 8);
    }
    case 6: {
      const std::string third = std::to_string(input.Byte());
      return "10.0." + third + "." + std::to_string(input.Byte());
    }
    case 7:
      return " \"" + RawCell(input, input.Byte() % 8) + "\" ";
    default:
      return "CH" + std::to_string(input.Byte() % 40);
  }
}

std::string Quoted(const std::string& cell) {
  std::string out = "\"";
  for (const char ch : cell) {
    out += ch;
    if (ch == '"') {
      out += '"';
    }
  }
  return out + '"';
}

std::string SpreadsheetCsv(FuzzInput& input) {
  const std::uint8_t flags = input.Byte();
  const char* lineEnd = (flags & 6) == 2 ? "\n" : (flags & 6) == 4 ? "\r" : "\r\n";
  const char separator = flags & 8 ? ';' : ',';
  const bool quoteAll = flags & 16;
  const bool careless = flags & 32;  // a hand edit: cells left unquoted whatever they hold
  std::string text = flags & 1 ? std::string(kBom) : "";
  const std::size_t columns = 1 + input.Byte() % 9;
  std::vector<std::string> headings;
  for (std::size_t i = 0; i < columns; ++i) {
    headings.push_back(kHeadings[input.Byte() % std::size(kHeadings)]);
  }
  std::vector<std::vector<std::string>> records = {headings};
  for (std::size_t rows = input.Byte() % 12; rows > 0 && !input.Empty(); --rows) {
    std::vector<std::string> cells;
    // Now and then a record with a field more or less than the header.
    const std::size_t count = columns + (input.Byte() % 16 == 0 ? 1 : 0);
    for (std::size_t i = 0; i < count; ++i) {
      cells.push_back(Cell(input));
    }
    records.push_back(std::move(cells));
  }
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t i = 0; i < records[r].size(); ++i) {
      const std::string& cell = records[r][i];
      if (i > 0) {
        text += separator;
      }
      const bool needs = cell.find_first_of(std::string("\"\r\n") + separator) != std::string::npos;
      text += !careless && (quoteAll || needs) ? Quoted(cell) : cell;
    }
    if (r + 1 < records.size() || (flags & 64) == 0) {
      text += lineEnd;
    }
  }
  return text;
}

// Valid UTF-8 from the input: ASCII, a few accented letters and controls.
std::string JsonText(FuzzInput& input) {
  std::string text;
  for (std::size_t n = input.Byte() % 20; n > 0; --n) {
    const std::uint8_t byte = input.Byte();
    text += byte < 0x80 ? std::string(1, static_cast<char>(byte)) : byte < 0xC0 ? "\xC3\xA9" : "€";
  }
  return text;
}

nlohmann::json JsonValue(FuzzInput& input) {
  switch (input.Byte() % 7) {
    case 0:
      return nullptr;
    case 1:
      return input.Byte();
    case 2:
      return true;
    case 3:
      return nlohmann::json::object({{"location", input.Byte()}});
    case 4:
      return MacCell(input);
    default:
      return JsonText(input);
  }
}

std::string JsonPlan(FuzzInput& input) {
  static constexpr const char* kKeys[] = {"mac",      "name",     "ip",          "mask",
                                          "location", "targetTx", "remoteCh",    "version",
                                          "number",   "codes",    "newFirmware", "colour"};
  const std::uint8_t flags = input.Byte();
  nlohmann::json plan = nlohmann::json::array();
  for (std::size_t units = input.Byte() % 10; units > 0 && !input.Empty(); --units) {
    if (input.Byte() % 16 == 0) {
      plan.push_back(input.Byte());  // an entry that is not a unit
      continue;
    }
    nlohmann::json unit = {{"mac", MacCell(input)}};
    for (std::size_t keys = input.Byte() % 8; keys > 0; --keys) {
      unit[kKeys[input.Byte() % std::size(kKeys)]] = JsonValue(input);
    }
    plan.push_back(std::move(unit));
  }
  std::string text = plan.dump(flags & 1 ? 2 : -1);
  if (flags & 2) {
    // Line ends outside strings only: dump escapes those inside.
    std::string crlf;
    for (const char ch : text) {
      crlf += ch == '\n' ? "\r\n" : std::string(1, ch);
    }
    text = crlf;
  }
  return (flags & 4 ? std::string(kBom) : "") + text;
}

// How many lines (CSV) or entries (JSON) the plan has: the highest row a message may name.
int RowsOf(std::string_view text, const Plan& plan) {
  if (text.starts_with(kBom)) {
    text.remove_prefix(kBom.size());
  }
  if (std::string_view(plan.rowName) == "entry") {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    return json.is_array() ? static_cast<int>(json.size()) : 0;
  }
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  return lines;
}

void CheckPlan(std::string_view text, const Plan& plan) {
  const int rows = RowsOf(text, plan);
  for (const PlanRefusal& refusal : plan.refusals) {
    Check(!refusal.message.empty(), "a refusal says why");
    Check(refusal.row >= 0 && refusal.row <= rows,
          "a refusal names a line or entry the plan has, or the plan as a whole");
  }
  std::set<std::array<std::uint8_t, kMacSize>> macs;
  int previous = 0;
  for (const PlanRow& row : plan.rows) {
    Check(row.row > previous && row.row <= rows, "rows keep the plan's order and its lines");
    previous = row.row;
    Check(macs.insert(row.mac).second, "a unit has one row");
    for (int field = 0; field < kPlanFieldCount; ++field) {
      const std::optional<std::string>& cell = row.cells[field];
      Check(!cell || !cell->empty(), "an empty cell keeps the unit's value");
      if (cell && field != kPlanName) {
        Check(cell->find_first_not_of(" \t") == 0 &&
                  cell->find_last_not_of(" \t") + 1 == cell->size(),
              "cells other than names are taken without the blanks around them");
      }
    }
  }
  const bool json = std::string_view(plan.rowName) == "entry";
  const Plan again = ReadPlan(json ? PlanJson(plan.rows) : PlanCsv(plan.rows));
  Check(again.refusals.empty(), "a plan written out again is not refused");
  Check(again.rows.size() == plan.rows.size(), "a plan written out again has every row");
  for (std::size_t i = 0; i < plan.rows.size() && i < again.rows.size(); ++i) {
    Check(again.rows[i].mac == plan.rows[i].mac, "a row written out reads back with its MAC");
    Check(again.rows[i].cells == plan.rows[i].cells, "a row written out reads back with its cells");
  }
}

}  // namespace

int FuzzPlanReader(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  std::string text;
  switch (input.Byte() % 4) {
    case 0:
    case 1:
      text = SpreadsheetCsv(input);
      break;
    case 2:
      text = JsonPlan(input);
      break;
    default:
      text = RawCell(input, size);
      break;
  }
  CheckPlan(text, ReadPlan(text));
  return 0;
}

}  // namespace kzd::fuzz

/*
 * Turns the text of a plan into rows keyed by MAC address, or into refusals with the row they
 * concern. ReadPlan picks CSV or JSON from the first character that is not blank; SplitCsv or the
 * JSON library breaks the text up, and RowBuilder gives both forms the same rules for headings and
 * rows. Headings come first: one refused heading ends the reading before a row is made. After that
 * each bad row adds its refusal and the reading goes on, so good rows stay in the plan beside the
 * refusals. A builder serves one plan, since it remembers the headings and MAC addresses met so
 * far.
 */
#include "plan_reader.h"

#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "address_text.h"
#include "spreadsheet_cell.h"

namespace kzd {

namespace {

// What a column of the plan means.
enum class Column { kMac, kSettable, kIgnored };

// The field counts only when kind is kSettable; for a MAC or ignored column it just keeps its
// default, kPlanName.
struct ColumnMeaning {
  Column kind = Column::kIgnored;
  PlanField field = kPlanName;
};

// Headings as search --csv writes them and keys as search --json writes them, compared
// without case, blanks or punctuation: "IP Address", "ip" and "ipaddress" are one column.
std::string Folded(std::string_view heading) {
  std::string folded;
  for (const char ch : heading) {
    // The casts matter: isalnum and tolower are undefined for negative values, which bytes from
    // 0x80 up have where char is signed.
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
  }
  return folded;
}

// A table entry written {} is kIgnored by default, which is not the same as nullopt: ignored
// columns pass silently, while a heading outside the table is refused by RowBuilder::Heading.
std::optional<ColumnMeaning> MeaningOf(std::string_view heading) {
  static const std::map<std::string, ColumnMeaning> kColumns = {
      {"macaddress", {Column::kMac}},
      {"mac", {Column::kMac}},
      {"name", {Column::kSettable, kPlanName}},
      {"ipaddress", {Column::kSettable, kPlanIp}},
      {"ip", {Column::kSettable, kPlanIp}},
      {"subnetmask", {Column::kSettable, kPlanMask}},
      {"mask", {Column::kSettable, kPlanMask}},
      {"location", {Column::kSettable, kPlanLocation}},
      {"targettx", {Column::kSettable, kPlanTargetTx}},
      {"remotech", {Column::kSettable, kPlanRemoteCh}},
      // What the list shows but a setting cannot change.
      {"version", {}},
      {"number", {}},
      {"interface", {}},
      {"newfirmware", {}},
      {"infounsupported", {}},
      {"codes", {}},
  };
  const std::string folded = Folded(heading);
  const auto found = kColumns.find(folded);
  if (folded.empty() || found == kColumns.end()) {
    return std::nullopt;
  }
  return found->second;
}

std::string WithoutBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return "";
  }
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Records of fields, each with the row it starts on, or the refusal that stopped the reading.
struct CsvRecords {
  std::vector<std::pair<int, std::vector<std::string>>> records;
  std::optional<PlanRefusal> refusal;
};

// Walks the text once, with quoted and afterQuote as the state between characters. From a,"b,c" it
// makes the fields a and b,c: the first comma opens a new field, the quote sets quoted, and the
// second comma is then plain text.
CsvRecords SplitCsv(std::string_view text) {
  CsvRecords out;
  std::vector<std::string> fields(1);
  int row = 1;
  int recordRow = 1;        // the row the record being read started on
  bool quoted = false;      // inside a quoted field
  bool afterQuote = false;  // a quoted field has just closed
  const auto endRecord = [&] {
    // A blank line is no record.
    if (fields.size() > 1 || !fields[0].empty() || afterQuote) {
      out.records.emplace_back(recordRow, std::move(fields));
    }
    // Restores the one empty field that fields.back() relies on; the move above may leave the
    // vector empty.
    fields.assign(1, "");
    afterQuote = false;
    ++row;
    recordRow = row;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch != '"') {
        fields.back() += ch;
        // A line break inside a quoted field is text, but the lines still count.
        row += ch == '\n' ? 1 : 0;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
        afterQuote = true;
      }
      continue;
    }
    if (ch == ',') {
      fields.emplace_back();
      afterQuote = false;
    } else if (ch == '\n' || ch == '\r') {
      // CR LF is one line end. Without the skip the LF would end a second, blank record, and the
      // row numbers after it would run ahead of the lines.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
      endRecord();
    } else if (afterQuote) {
      out.refusal = PlanRefusal{
          recordRow, "a quoted field must end where its field ends (at a comma or the line's end)"};
      return out;
    } else if (ch == '"' && fields.back().empty()) {
      // A quote opens a quoted field only as its first character; in A"B it is kept as text.
      quoted = true;
    } else {
      fields.back() += ch;
    }
  }
  if (quoted) {
    out.refusal = PlanRefusal{recordRow, "a quoted field is not closed"};
    return out;
  }
  // Ends a last line that has no line end. After a final line end just one empty field is left,
  // which is skipped as a blank line.
  endRecord();
  return out;
}

// Checks the headings and makes the rows from cells found by meaning; shared by the CSV and
// JSON forms.
class RowBuilder {
 public:
  explicit RowBuilder(Plan& plan) : plan_(plan) {}

  // The meaning of a heading, or nothing after refusing the whole plan.
  std::optional<ColumnMeaning> Heading(const std::string& heading) {
    const std::optional<ColumnMeaning> meaning = MeaningOf(heading);
    if (!meaning) {
      Refuse(0, "unknown column \"" + heading + "\" (the columns are those search --csv prints)");
      return std::nullopt;
    }
    if (meaning->kind != Column::kIgnored) {
      // The MAC has no PlanField; -1 keeps its key apart from kPlanName, which is 0.
      const int key = meaning->kind == Column::kMac ? -1 : meaning->field;
      // On a clash emplace keeps the earlier heading, so the refusal can name both.
      if (!seen_.emplace(key, heading).second) {
        Refuse(0, "the columns \"" + seen_[key] + "\" and \"" + heading + "\" are the same column");
      }
    }
    return meaning;
  }

  void Refuse(int row, std::string message) { plan_.refusals.push_back({row, std::move(message)}); }

  // A row from its cells by meaning; refused without a well-formed MAC, or for a MAC that an
  // earlier row has.
  void AddRow(int row, const std::optional<std::string>& mac,
              const std::array<std::optional<std::string>, kPlanFieldCount>& cells) {
    if (!mac || WithoutBlanks(*mac).empty()) {
      Refuse(row, "no MAC address: every row names its unit by its MAC address");
      return;
    }
    const auto parsed = ParseMacText(WithoutBlanks(*mac));
    if (!parsed) {
      Refuse(row, "malformed MAC address \"" + *mac +
                      "\": expected six hexadecimal bytes such as 02:00:00:01:02:03");
      return;
    }
    // Keyed by the text of the parsed bytes, so two spellings of one MAC, such as 5e and 5E,
    // clash. The first row keeps its entry, and the refusal names it.
    const auto [earlier, added] = rowOfMac_.emplace(MacText(*parsed), row);
    if (!added) {
      Refuse(row, "the unit " + MacText(*parsed) + " has a row already (row " +
                      std::to_string(earlier->second) + ")");
      return;
    }
    PlanRow planRow{row, *parsed, {}};
    for (int field = 0; field < kPlanFieldCount; ++field) {
      if (!cells[field]) {
        continue;
      }
      std::string cell = field == kPlanName ? *cells[field] : WithoutBlanks(*cells[field]);
      // A name of blanks alone is a value and is set; other cells have lost their blanks by now,
      // so blanks alone leave them unset.
      if (!cell.empty()) {
        planRow.cells[field] = std::move(cell);
      }
    }
    plan_.rows.push_back(std::move(planRow));
  }

 private:
  Plan& plan_;
  std::map<int, std::string> seen_;  // settable field (-1 for the MAC) -> its heading
  std::map<std::string, int> rowOfMac_;
};

void ReadCsv(std::string_view text, Plan& plan) {
  const CsvRecords csv = SplitCsv(text);
  if (csv.refusal) {
    plan.refusals.push_back(*csv.refusal);
    return;
  }
  if (csv.records.empty()) {
    plan.refusals.push_back(
        {0, "the plan is empty: it starts with the header row of search --csv"});
    return;
  }
  RowBuilder builder(plan);
  const std::vector<std::string>& headings = csv.records.front().second;
  std::vector<std::optional<ColumnMeaning>> meanings;
  bool hasMac = false;
  for (const std::string& heading : headings) {
    meanings.push_back(builder.Heading(heading));
    hasMac = hasMac || (meanings.back() && meanings.back()->kind == Column::kMac);
  }
  if (!hasMac) {
    builder.Refuse(0, "no \"Mac Address\" column: every row names its unit by its MAC address");
  }
  // Waits until all headings were tried, so one reading names each bad column. Past this point
  // every entry of meanings has a value, which the loop below dereferences unchecked.
  if (!plan.refusals.empty()) {
    return;
  }
  for (std::size_t r = 1; r < csv.records.size(); ++r) {
    const auto& [row, fields] = csv.records[r];
    if (fields.size() != headings.size()) {
      builder.Refuse(row, std::to_string(fields.size()) + " fields where the header has " +
                              std::to_string(headings.size()));
      continue;
    }
    std::optional<std::string> mac;
    std::array<std::optional<std::string>, kPlanFieldCount> cells{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (meanings[i]->kind == Column::kMac) {
        mac = WithoutSpreadsheetGuard(fields[i]);
      } else if (meanings[i]->kind == Column::kSettable) {
        cells[meanings[i]->field] = WithoutSpreadsheetGuard(fields[i]);
      }
    }
    builder.AddRow(row, mac, cells);
  }
}

void ReadJson(std::string_view text, Plan& plan) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) {
    plan.refusals.push_back({0, "the plan is not a JSON array of units as search --json prints"});
    return;
  }
  plan.rowName = "entry";
  RowBuilder builder(plan);
  // Meanings by exact key. A known key goes to the builder once, or the second object with "mac"
  // would be refused as a repeated column. The builder spans the whole array, so "ip" in one
  // object and "IP" in another are refused as the same column.
  std::map<std::string, ColumnMeaning> meanings;
  for (const nlohmann::json& unit : json) {
    if (!unit.is_object()) {
      continue;
    }
    for (const auto& item : unit.items()) {
      if (meanings.count(item.key()) == 0) {
        if (const std::optional<ColumnMeaning> meaning = builder.Heading(item.key())) {
          meanings.emplace(item.key(), *meaning);
        }
      }
    }
  }
  if (!plan.refusals.empty()) {
    return;
  }
  int row = 0;
  for (const nlohmann::json& unit : json) {
    ++row;
    if (!unit.is_object()) {
      builder.Refuse(row, "not an object with the unit's fields");
      continue;
    }
    std::optional<std::string> mac;
    std::array<std::optional<std::string>, kPlanFieldCount> cells{};
    bool refused = false;
    for (const auto& item : unit.items()) {
      // at() finds every key here: the first loop stored each one or left a refusal that ended the
      // reading.
      const ColumnMeaning meaning = meanings.at(item.key());
      // A null counts as absent, and ignored keys may hold any type, such as a true under
      // newFirmware.
      if (meaning.kind == Column::kIgnored || item.value().is_null()) {
        continue;
      }
      if (!item.value().is_string()) {
        builder.Refuse(row, "\"" + item.key() + "\" must be text or null");
        // The remaining fields are still looked at, so each one that is not text gets named; the
        // row is then left out.
        refused = true;
        continue;
      }
      if (meaning.kind == Column::kMac) {
        mac = item.value().get<std::string>();
      } else {
        cells[meaning.field] = item.value().get<std::string>();
      }
    }
    if (!refused) {
      builder.AddRow(row, mac, cells);
    }
  }
}

}  // namespace

Plan ReadPlan(std::string_view text) {
  Plan plan;
  // Has to come before the search below, which would otherwise take the mark for the first
  // character and send a JSON plan to ReadCsv.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A text that starts with { goes to ReadJson as well, to be refused there as no array instead of
  // as an unknown CSV column. Leading blank lines stay in the text, so CSV row numbers count them.
  if (first != std::string_view::npos && (text[first] == '[' || text[first] == '{')) {
    ReadJson(text, plan);
  } else {
    ReadCsv(text, plan);
  }
  return plan;
}

}  // namespace kzd

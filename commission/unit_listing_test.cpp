/*
 * Checks how found units are written out as a table, as CSV and as JSON. The fixture holds the two
 * inputs of those functions, the unit records and the list view with the shown texts, and keeps
 * each record's number equal to its row. Table and CSV are compared as exact text; the CSV also
 * goes through the plan reader and the JSON through a parser, so the output is proved by reading
 * it back too.
 */
#include "unit_listing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "ansi_text.h"
#include "memory_device_list_view.h"
#include "plan_reader.h"
#include "terminal_text.h"

namespace kzd {
namespace {

class UnitListingTest : public ::testing::Test {
 protected:
  // The record is appended first because Append assigns the number that then serves as the row.
  // Keep last to a single digit: the MAC text puts a fixed 0 in front of it. The texts in
  // infoCells fill the columns from kColumnLocation on, and an empty vector leaves those cells
  // unset.
  void AddUnit(const char* name, std::uint8_t last, const std::vector<std::wstring>& infoCells) {
    DeviceNode record;
    // A name of kNameSize bytes gets no terminator from strncpy; the zeroed extra byte of the
    // record's name ends it.
    std::strncpy(record.name, name, kNameSize);
    record.unitMac[0] = 0x02;
    record.unitMac[5] = last;
    units.Append(record);
    const int row = units.Tail()->number;
    list.InsertRow(row);
    list.SetCellText(row, kColumnName, WideFromAnsi(name, kNameSize));
    list.SetCellText(row, kColumnMac, L"02:00:00:00:00:0" + std::to_wstring(last));
    list.SetCellText(row, kColumnIp, L"10.0.0." + std::to_wstring(last));
    list.SetCellText(row, kColumnMask, L"255.255.255.0");
    for (std::size_t i = 0; i < infoCells.size(); ++i) {
      list.SetCellText(row, kColumnLocation + static_cast<int>(i), infoCells[i]);
    }
  }

  DeviceList units;
  MemoryDeviceListView list;
};

TEST_F(UnitListingTest, TableShowsTheListHeadingsAndCellsInColumns) {
  AddUnit("STAGE LEFT", 1, {L"Japan", L"WL,WH", L"CH14", L"1.23"});
  AddUnit("B", 2, {L"Unknown", L"Unknown", L"Unknown", L"Old"});
  list.InsertRow(2);  // a placeholder row is not a unit
  EXPECT_EQ(SearchTable(list, units),
            "Name        Mac Address        IP Address  Subnet Mask    Location  Target TX  "
            "Remote CH  Version\n"
            "STAGE LEFT  02:00:00:00:00:01  10.0.0.1    255.255.255.0  Japan     WL,WH      "
            "CH14       1.23\n"
            "B           02:00:00:00:00:02  10.0.0.2    255.255.255.0  Unknown   Unknown    "
            "Unknown    Old\n");
}

TEST_F(UnitListingTest, JsonCarriesTextsFlagsAndCodes) {
  AddUnit("A", 1, {L"Europe", L"CE3338,CE5157", L"CH19,CH24", L"1.23"});
  DeviceNode* node = units.head;
  // Set on the linked node, since Append does not carry newFirmware over from a record.
  node->newFirmware = true;
  node->location = 3;
  node->targetTx = 0x05;
  node->bandCode = 44;
  // The codes are plain decimal numbers in the JSON, so 0x86 is expected as 134 below.
  node->remoteCh = 0x86;
  node->customCh = 1;
  std::strcpy(node->pcAdapterName, "eth1");
  const auto json = nlohmann::json::parse(SearchJson(list, units));
  ASSERT_EQ(json.size(), 1u);
  const auto& unit = json[0];
  EXPECT_EQ(unit["number"], 0);
  EXPECT_EQ(unit["name"], "A");
  EXPECT_EQ(unit["mac"], "02:00:00:00:00:01");
  EXPECT_EQ(unit["ip"], "10.0.0.1");
  EXPECT_EQ(unit["mask"], "255.255.255.0");
  EXPECT_EQ(unit["location"], "Europe");
  EXPECT_EQ(unit["targetTx"], "CE3338,CE5157");
  EXPECT_EQ(unit["remoteCh"], "CH19,CH24");
  EXPECT_EQ(unit["version"], "1.23");
  EXPECT_EQ(unit["interface"], "eth1");
  EXPECT_EQ(unit["newFirmware"], true);
  EXPECT_EQ(unit["infoUnsupported"], false);
  EXPECT_EQ(
      unit["codes"],
      (nlohmann::json{
          {"location", 3}, {"targetTx", 5}, {"bandCode", 44}, {"remoteCh", 134}, {"customCh", 1}}));
}

// Names may hold commas, quotes and control bytes; each record stays one CSV line.
TEST_F(UnitListingTest, CsvQuotesWhatWouldSplitAFieldAndEscapesControls) {
  AddUnit("HALL 1", 1, {L"Japan", L"WL,WH", L"CH14", L"1.23"});
  AddUnit("SAY \"HI\"\r\n", 2, {L"Unknown", L"Unknown", L"Unknown", L"Old"});
  // CR and LF are already the visible texts \x0D and \x0A, so it is the double quotes that force
  // the second name into quotes. Both records end in a comma because the adapter name is empty.
  EXPECT_EQ(SearchCsv(list, units),
            "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,Version,"
            "Interface\r\n"
            "HALL 1,02:00:00:00:00:01,10.0.0.1,255.255.255.0,Japan,\"WL,WH\",CH14,1.23,\r\n"
            "\"SAY \"\"HI\"\"\\x0D\\x0A\",02:00:00:00:00:02,10.0.0.2,255.255.255.0,Unknown,"
            "Unknown,Unknown,Old,\r\n");
}

// Names are the units' own: one that a spreadsheet would run as a formula is exported as text,
// and the plan reader reads every name back as the unit has it, so applying an exported list
// changes nothing.
TEST_F(UnitListingTest, CsvGuardsFormulasAndReadsBackUnchanged) {
  struct Case {
    const char* name;
    const char* cell;  // as the CSV holds it
  };
  // A name that already starts with an apostrophe gets one more; otherwise the reader would strip
  // the unit's own. The last case needs both steps, with the guard inside the CSV quotes.
  const Case cases[] = {
      {"=1+2", "'=1+2"}, {"+SUM(A1)", "'+SUM(A1)"}, {"-2", "'-2"},
      {"@cmd", "'@cmd"}, {"'=x", "''=x"},           {"'quoted", "''quoted"},
      {"a=b", "a=b"},    {"STAGE-1", "STAGE-1"},    {"=A1,B1", "\"'=A1,B1\""},
  };
  std::uint8_t last = 1;
  for (const Case& c : cases) {
    AddUnit(c.name, last++, {});
  }
  const std::string csv = SearchCsv(list, units);
  const Plan plan = ReadPlan(csv);
  ASSERT_TRUE(plan.refusals.empty()) << plan.refusals.front().message;
  ASSERT_EQ(plan.rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The record break in front and the start of the MAC behind pin the whole name field, so a
    // missing or doubled guard cannot match.
    EXPECT_NE(csv.find(std::string("\r\n") + cases[i].cell + ",02:00"), std::string::npos)
        << cases[i].name << " in\n"
        << csv;
    EXPECT_EQ(plan.rows[i].cells[kPlanName], cases[i].name);
  }
}

// A unit's name is whatever bytes it sent: escape sequences must not reach the terminal.
// Windows-1252 0x9D decodes to the C1 control U+009D.
TEST_F(UnitListingTest, ControlCharactersFromTheWireAreEscaped) {
  // The literal is split after \x9D because a hexadecimal escape would otherwise take in the digit
  // 1 that follows.
  AddUnit(
      "X\x1B[2J\x9D"
      "1m\\\x7F\xE9",
      1, {});
  const std::string table = SearchTable(list, units);
  // The name's own backslash comes out doubled, which tells it apart from one that starts an
  // escape; the printable 0xE9 becomes two UTF-8 bytes.
  EXPECT_NE(table.find("X\\x1B[2J\\x9D1m\\\\\\x7F\xC3\xA9"), std::string::npos) << table;

  const std::string json = SearchJson(list, units);
  for (const char ch : json) {
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << int{byte};
  }
  EXPECT_EQ(nlohmann::json::parse(json)[0]["name"],
            "X\x1B[2J\xC2\x9D"
            "1m\\\x7F\xC3\xA9");
  EXPECT_EQ(TerminalText(L"plain"), "plain");
}

}  // namespace
}  // namespace kzd

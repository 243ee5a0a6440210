/*
 * Runs ReadPlan over a table of texts and compares the rows and refusals with those each case
 * lists. A case holds the plan text, the expected rows with the cells they set, and a part of each
 * expected refusal message; a single test loops over the cases and names the current one through
 * SCOPED_TRACE. Cells that a case does not list must be unset, so a stray value fails as well as a
 * missing one.
 */
#include "plan_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "address_text.h"

namespace kzd {
namespace {

// Eight columns and no line end, which Csv adds. A full row therefore needs seven commas; the row
// for E has five, so it is refused with 6 fields.
constexpr const char* kHeader =
    "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,Version";

// A row as expected: its number, MAC and the cells it sets (by field).
struct ExpectedRow {
  int row;
  const char* mac;
  // A field left out here must be unset in the row read, not an empty string.
  std::map<int, std::string> cells;
};

struct ExpectedRefusal {
  int row;
  const char* says;  // a part of the message
};

// Rows and refusals may both be filled, since a bad row does not remove the good ones.
struct PlanCase {
  const char* title;
  std::string text;
  std::vector<ExpectedRow> rows;
  std::vector<ExpectedRefusal> refusals;
};

// Puts end after every line, the last one included, so a text that stops without a line end has to
// be built by hand.
std::string Csv(const std::vector<std::string>& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line + end;
  }
  return text;
}

TEST(PlanReaderTest, ReadsRowsOrRefusesWithReasons) {
  // The cases with a bad header expect no rows even where a full record follows it, because the
  // reader stops before the rows.
  const PlanCase cases[] = {
      {"exported list, edited: empty cells keep, version ignored",
       Csv({kHeader, "HALL 1,00:00:5E:00:53:01,10.0.0.50,,,,,1.25",
            ",00:00:5e:00:53:02,,255.255.0.0,Europe,\"CE3338,CE6267\",CH14,1.22"}),
       {{2, "00:00:5E:00:53:01", {{kPlanName, "HALL 1"}, {kPlanIp, "10.0.0.50"}}},
        {3,
         "00:00:5E:00:53:02",
         {{kPlanMask, "255.255.0.0"},
          {kPlanLocation, "Europe"},
          {kPlanTargetTx, "CE3338,CE6267"},
          {kPlanRemoteCh, "CH14"}}}},
       {}},
      {"CR LF line ends, a byte order mark, a blank line",
       "\xEF\xBB\xBF" + Csv({kHeader, "", "A,00:00:5E:00:53:01,,,,,,"}, "\r\n"),
       {{3, "00:00:5E:00:53:01", {{kPlanName, "A"}}}},
       {}},
      {"no line end after the last row",
       std::string(kHeader) + "\nA,00:00:5E:00:53:01,,,,,,x",
       {{2, "00:00:5E:00:53:01", {{kPlanName, "A"}}}},
       {}},
      {"quoted fields: commas, doubled quotes, a line break, blanks kept in names",
       Csv({"Mac Address,Name,Remote CH", "00:00:5E:00:53:01,\" SAY \"\"HI\"\" \",\" CH14,CH24 \"",
            "00:00:5E:00:53:02,\"TWO\nLINES\","}),
       {{2, "00:00:5E:00:53:01", {{kPlanName, " SAY \"HI\" "}, {kPlanRemoteCh, "CH14,CH24"}}},
        {3, "00:00:5E:00:53:02", {{kPlanName, "TWO\nLINES"}}}},
       {}},
      {"columns in any order, JSON spellings, ignored interface and number",
       Csv({"interface,number,mac,ip", "eth0,3,02:00:00:00:00:07,10.0.0.7"}),
       {{2, "02:00:00:00:00:07", {{kPlanIp, "10.0.0.7"}}}},
       {}},
      {"header only: nothing to do", Csv({kHeader}), {}, {}},
      {"unknown columns are named",
       Csv({"Mac Address,Colour,Nmae", "02:00:00:00:00:07,red,X"}),
       {},
       {{0, "unknown column \"Colour\""}, {0, "unknown column \"Nmae\""}}},
      {"no MAC column",
       Csv({"Name,IP Address", "A,10.0.0.1"}),
       {},
       {{0, "no \"Mac Address\" column"}}},
      {"the same column twice",
       Csv({"Mac Address,Name,name", "02:00:00:00:00:07,A,B"}),
       {},
       {{0, "\"Name\" and \"name\" are the same column"}}},
      {"empty plan", "", {}, {{0, "the plan is empty"}}},
      {"bad rows are each refused, good ones kept",
       Csv({kHeader, "A,00:00:5E:00:53:01,,,,,,", "B,,,,,,,", "C,00:00:5E:00:53,,,,,,",
            "D,00:00:5E:00:53:01,,,,,,", "E,00:00:5E:00:53:05,,,,"}),
       {{2, "00:00:5E:00:53:01", {{kPlanName, "A"}}}},
       {{3, "no MAC address"},
        {4, "malformed MAC address \"00:00:5E:00:53\""},
        {5, "has a row already (row 2)"},
        {6, "6 fields where the header has 8"}}},
      {"an unclosed quote", Csv({kHeader, "\"A,00:00:5E:00:53:01,,,,,,"}), {}, {{2, "not closed"}}},
      {"text after a closing quote",
       Csv({kHeader, "\"A\"B,00:00:5E:00:53:01,,,,,,"}),
       {},
       {{2, "must end where its field ends"}}},
      {"the search --json array, edited",
       R"([{"number": 0, "name": "HALL 1", "mac": "00:00:5E:00:53:01", "ip": "",
            "version": "1.25", "newFirmware": true, "codes": {"location": 1}},
           {"mac": "00:00:5E:00:53:02", "targetTx": "WM", "remoteCh": null}])",
       {{1, "00:00:5E:00:53:01", {{kPlanName, "HALL 1"}}},
        {2, "00:00:5E:00:53:02", {{kPlanTargetTx, "WM"}}}},
       {}},
      {"JSON: unknown keys, values that are not text",
       R"([{"mac": "00:00:5E:00:53:01", "colour": "red"}])",
       {},
       {{0, "unknown column \"colour\""}}},
      {"JSON: values that are not text, an entry that is not an object",
       R"([{"mac": "00:00:5E:00:53:01", "ip": 7}, 3])",
       {},
       {{1, "\"ip\" must be text or null"}, {2, "not an object"}}},
      {"JSON: not an array", R"({"mac": "00:00:5E:00:53:01"})", {}, {{0, "not a JSON array"}}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.title);
    const Plan plan = ReadPlan(c.text);
    // ASSERT returns from the test, so a wrong count also ends the cases still to come; going on
    // could index past the end of the shorter list.
    ASSERT_EQ(plan.rows.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const PlanRow& row = plan.rows[i];
      EXPECT_EQ(row.row, c.rows[i].row);
      // The row typed as 00:00:5e:00:53:02 is expected in capitals, as MacText writes the parsed
      // bytes and not the text of the plan.
      EXPECT_EQ(MacText(row.mac), c.rows[i].mac);
      for (int field = 0; field < kPlanFieldCount; ++field) {
        const auto expected = c.rows[i].cells.find(field);
        if (expected == c.rows[i].cells.end()) {
          EXPECT_FALSE(row.cells[field].has_value()) << kPlanFieldHeadings[field];
        } else {
          // An unset cell becomes "(kept)", a text no case expects, so it fails the comparison
          // with a readable value.
          EXPECT_EQ(row.cells[field].value_or("(kept)"), expected->second)
              << kPlanFieldHeadings[field];
        }
      }
    }
    ASSERT_EQ(plan.refusals.size(), c.refusals.size());
    for (std::size_t i = 0; i < c.refusals.size(); ++i) {
      EXPECT_EQ(plan.refusals[i].row, c.refusals[i].row);
      // Refusals must come in the listed order, but only a part of each message is looked for, so
      // the wording around it may change.
      EXPECT_NE(plan.refusals[i].message.find(c.refusals[i].says), std::string::npos)
          << plan.refusals[i].message;
    }
  }
}

}  // namespace
}  // namespace kzd

// A plan written out reads back to the same rows, in either form, whatever its cells hold.
#include "plan_writer.h"

#include <gtest/gtest.h>

#include "address_text.h"

namespace kzd {
namespace {

PlanRow Row(const char* mac, std::initializer_list<std::pair<PlanField, std::string>> cells) {
  PlanRow row;
  row.mac = *ParseMacText(mac);
  for (const auto& [field, text] : cells) {
    row.cells[field] = text;
  }
  return row;
}

void ExpectSameRows(const Plan& read, const std::vector<PlanRow>& written) {
  ASSERT_TRUE(read.refusals.empty()) << read.refusals.front().message;
  ASSERT_EQ(read.rows.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(read.rows[i].mac, written[i].mac);
    for (int field = 0; field < kPlanFieldCount; ++field) {
      EXPECT_EQ(read.rows[i].cells[field], written[i].cells[field]) << kPlanFieldHeadings[field];
    }
  }
}

TEST(PlanWriterTest, WrittenPlansReadBackToTheSameRows) {
  const std::vector<PlanRow> rows = {
      Row("00:00:5E:00:53:01", {{kPlanName, "HALL 1"}, {kPlanIp, "10.0.0.50"}}),
      // Quotes, separators and line breaks inside a cell; blanks kept around a name.
      Row("00:00:5E:00:53:02",
          {{kPlanName, " SAY \"HI\",\r\nTWO "}, {kPlanTargetTx, "CE3338,CE6267"}}),
      // Cells a spreadsheet would evaluate, and one that begins with the guard itself.
      Row("00:00:5E:00:53:03", {{kPlanName, "=1+2"}, {kPlanLocation, "'-x"}}),
      // Every cell unset: the unit keeps all its values.
      Row("02:00:00:00:00:04", {}),
      Row("02:00:00:00:00:05", {{kPlanName, std::string(300, 'N')}, {kPlanRemoteCh, "CH14"}}),
  };
  {
    SCOPED_TRACE("CSV");
    const std::string csv = PlanCsv(rows);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "Mac Address,Name,IP Address,Subnet Mask,Location,Target TX,Remote CH");
    ExpectSameRows(ReadPlan(csv), rows);
  }
  {
    SCOPED_TRACE("JSON");
    const Plan read = ReadPlan(PlanJson(rows));
    EXPECT_STREQ(read.rowName, "entry");
    ExpectSameRows(read, rows);
  }
}

// A CSV plan may carry a name in another encoding; as JSON it must still be text.
TEST(PlanWriterTest, JsonReplacesBytesThatAreNotUtf8) {
  const Plan read = ReadPlan(PlanJson({Row("00:00:5E:00:53:01", {{kPlanName, "B\xFChne"}})}));
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].cells[kPlanName], "B\xEF\xBF\xBDhne");
}

}  // namespace
}  // namespace kzd

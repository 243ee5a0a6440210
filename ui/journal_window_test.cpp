// The journal as the GUI shows it: every recorded setting a row under the log's headings,
// newest last, with the file it came from; an empty or missing journal said so.
#include "journal_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

namespace kzd {
namespace {

// The process id keeps test processes that run side by side off each other's file. A leftover
// under the same name is deleted and nothing is created, so the test starts with a missing
// journal.
std::string FreshPath() {
  const std::string path =
      testing::TempDir() + "journal-window-" + std::to_string(getpid()) + ".jsonl";
  std::remove(path.c_str());
  return path;
}

// Builds an entry with a fixed time, adapter and unit. The name serves twice, as the unit's name
// and as the new value of the "Name" change. The outcome "completed" brings the success message,
// and any other text brings the failure message.
JournalEntry Entry(const std::string& name, const std::string& outcome) {
  return {"2026-12-14T13:05:09+0100",
          "eth1",
          "00:00:5E:00:53:11",
          name,
          {{"Name", "HALL A", name}, {"IP Address", "10.250.77.11", "10.250.77.99"}},
          outcome,
          outcome == "completed" ? "The setting is completed" : "The setting is failed."};
}

// One window goes through both states: it opens on a missing file, then shows two entries after a
// click on Refresh.
TEST(JournalWindowTest, ShowsEverySettingUnderTheLogsHeadingsAndReadsAgainOnRefresh) {
  Journal journal(FreshPath());
  JournalWindow empty(nullptr, journal);
  EXPECT_EQ(empty.windowTitle(), QStringLiteral("Setting Log"));
  EXPECT_EQ(empty.Table()->rowCount(), 0);
  EXPECT_TRUE(empty.Status()->text().startsWith(QStringLiteral("No setting is recorded in ")));

  // Written after the window has read the journal, so these rows can only come from the second
  // reading.
  ASSERT_TRUE(journal.Append(Entry("HALL B", "completed")));
  ASSERT_TRUE(journal.Append(Entry("<b>=1+2</b>", "failed")));
  QTest::mouseClick(empty.RefreshButton(), Qt::LeftButton);
  QTableWidget* table = empty.Table();
  ASSERT_EQ(table->rowCount(), 2);
  ASSERT_EQ(table->columnCount(), 7);
  const QStringList headings = {"Time", "Adapter", "Unit", "Name", "Changes", "Outcome", "Message"};
  for (int column = 0; column < 7; ++column) {
    EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headings[column]);
  }
  EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("HALL B"));
  // Each change reads "field: old -> new", and a semicolon joins the two.
  EXPECT_EQ(table->item(0, 4)->text(),
            QStringLiteral("Name: HALL A -> HALL B; IP Address: 10.250.77.11 -> 10.250.77.99"));
  EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("completed"));
  // Unit text is shown as it is, never as markup.
  EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("<b>=1+2</b>"));
  EXPECT_EQ(table->item(1, 6)->text(), QStringLiteral("The setting is failed."));
  // The status line holds a file path, which must not be read as markup either.
  EXPECT_EQ(empty.Status()->textFormat(), Qt::PlainText);
  EXPECT_TRUE(empty.Status()->text().startsWith(QStringLiteral("2 settings in ")));

  // Escape ends the dialog as rejected, whereas the Close button accepts it.
  QTest::keyClick(&empty, Qt::Key_Escape);
  EXPECT_EQ(empty.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace kzd

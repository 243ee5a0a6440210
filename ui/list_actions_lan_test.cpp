// The list's actions on the namespaced test LAN: "Export List…", "Apply Plan…" and "Blink LED"
// against kzd01-sim units found by "Search Devices", through the PC's real socket. Needs root;
// skips otherwise.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "apply_plan_window.h"
#include "journal.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "process_temp_dir.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "unit_requests.h"

namespace kzd {
namespace {

using test::HostOrder;
using test::NameOf;
using test::OnNextModal;
using test::OnNextModalOf;
using test::TestLan;

// A unit whose name a spreadsheet would run as a formula, and one that answers its settings and
// blinks slowly (within the reply wait), so that its setting takes seconds.
constexpr const char* kFormulaUnit =
    R"([{"mac": "00:00:5E:00:53:05", "name": "=1+2", "ip": "10.201.0.13",
        "version": "1.25", "location": 1, "targetTx": 1, "remoteCh": 2}])";
constexpr const char* kSlowOlderUnit =
    R"([{"mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
        "version": "1.22", "location": 0, "targetTx": 0, "bandCode": 101, "remoteCh": 2,
        "faults": {"replyDelayMs": 300, "faultCommands": ["CMD_NAME", "CMD_SUBNET_MASK",
                   "CMD_IP_ADDRESS", "CMD_REMOTE_BAND", "CMD_REMOTE_TARGET", "CMD_POWER_SOURCE",
                   "CMD_LED_BLINK"]}}])";

constexpr const char* kHeader =
    "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,Version\n";

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string CellOf(const QTableWidget& table, int row, int column) {
  const QTableWidgetItem* item = table.item(row, column);
  return item == nullptr ? "" : item->text().toStdString();
}

// Every cell of the table, one row a line, cells apart by " | ".
std::string TableText(const QTableWidget& table) {
  std::string text;
  for (int row = 0; row < table.rowCount(); ++row) {
    for (int column = 0; column < table.columnCount(); ++column) {
      text += (column > 0 ? " | " : "") + CellOf(table, row, column);
    }
    text += '\n';
  }
  return text;
}

class ListActionsLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_ = std::make_unique<TestLan>(3, 0);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    const std::string files[] = {test::kSettingNewerUnit, UnitFileOfOlder(), kFormulaUnit};
    for (std::size_t host = 0; host < 3; ++host) {
      ASSERT_EQ(lan_->StartSim(host, files[host]), "");
    }
    ASSERT_EQ(lan_->EnterPc(), "");
    journalPath_ = test::ProcessTempDir() + "/list-actions-journal.jsonl";
    std::filesystem::remove(journalPath_);
    MainWindowLinks links;
    links.journalPath = journalPath_;
    links.chooseFile = [this](QWidget*, FileChoice choice) {
      return QString::fromStdString(choice == FileChoice::kExportList ? exportPath : planPath);
    };
    window = std::make_unique<MainWindow>(std::move(links));
    window->show();
    Search();
  }

  void TearDown() override {
    window.reset();
    lan_.reset();
  }

  virtual std::string UnitFileOfOlder() const { return test::kSettingOlderUnit; }

  void Search() {
    QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(window->Comm().Devices().count, 3);
  }

  // The row whose name, without the blanks a written name is padded with, is `name`.
  int RowOf(const std::wstring& name) const {
    for (int row = 0; row < window->List().RowCount(); ++row) {
      std::wstring shown = window->List().CellText(row, kColumnName);
      shown.erase(shown.find_last_not_of(L' ') + 1);
      if (shown == name) {
        return row;
      }
    }
    return -1;
  }

  // Opens "Apply Plan…" on `plan`; `inside` runs in the window once its check has answered
  // (or, with atOnce, as soon as it shows).
  void InApplyWindow(const std::string& plan, const std::function<void(ApplyPlanWindow*)>& inside,
                     bool atOnce = false) {
    planPath = test::ProcessTempDir() + "/venue.csv";
    std::ofstream(planPath, std::ios::binary) << plan;
    bool opened = false;
    OnNextModalOf<ApplyPlanWindow>([&](ApplyPlanWindow* apply) {
      opened = true;
      if (!atOnce) {
        EXPECT_TRUE(QTest::qWaitFor(
            [apply] { return apply->CurrentStage() != ApplyPlanWindow::Stage::kChecking; }, 5000));
      }
      inside(apply);
      if (apply->isVisible()) {
        apply->close();
      }
    });
    window->ApplyPlanAction()->trigger();
    EXPECT_TRUE(opened);
  }

  // Clicks Apply and waits for the end of the run and of the search that follows it.
  static void ApplyAndWait(ApplyPlanWindow* apply) {
    ASSERT_TRUE(apply->ApplyButton()->isEnabled()) << apply->Status()->text().toStdString();
    QTest::mouseClick(apply->ApplyButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [apply] { return apply->CurrentStage() == ApplyPlanWindow::Stage::kApplied; }, 20000));
  }

  std::vector<std::uint32_t> SettingRequests() const { return test::SettingRequests(*lan_, 3); }
  sim::UnitState StateOf(std::size_t host) const { return test::StateOf(*lan_, host); }

  std::unique_ptr<TestLan> lan_;
  std::string journalPath_;
  std::string exportPath;
  std::string planPath;
  std::unique_ptr<MainWindow> window;
};

// The export is the CSV (or JSON) kzd01ctl search writes, the formula-like name guarded; the
// same list applied at once writes nothing.
TEST_F(ListActionsLanTest, AnExportedListAppliedAtOnceChangesNothing) {
  exportPath = test::ProcessTempDir() + "/units.json";
  window->ExportAction()->trigger();
  const auto units = nlohmann::json::parse(FileText(exportPath));
  ASSERT_EQ(units.size(), 3u);

  exportPath = test::ProcessTempDir() + "/units.csv";
  window->ExportAction()->trigger();
  const std::string csv = FileText(exportPath);
  EXPECT_EQ(csv.rfind("Name,Mac Address,IP Address,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\r\n'=1+2,00:00:5E:00:53:05,10.201.0.13,"), std::string::npos) << csv;

  const auto before = SettingRequests();
  InApplyWindow(csv, [](ApplyPlanWindow* apply) {
    EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    EXPECT_FALSE(apply->ApplyButton()->isEnabled());
    EXPECT_EQ(apply->Status()->text().toStdString(),
              "Every unit holds the plan's values already: there is nothing to write.");
    const std::string table = TableText(*apply->Table());
    EXPECT_NE(table.find("00:00:5E:00:53:05 | =1+2 | unchanged"), std::string::npos) << table;
  });
  EXPECT_EQ(SettingRequests(), before);
  EXPECT_EQ(NameOf(StateOf(2)).substr(0, 4), "=1+2");
}

// Every refused row is shown with kzd01ctl apply's message; nothing reaches a unit.
TEST_F(ListActionsLanTest, ARefusedPlanShowsEveryRowAndWritesNothing) {
  const auto before = SettingRequests();
  InApplyWindow(std::string(kHeader) +
                    "Stage Left,00:00:5E:00:53:01,10.201.0.300,,,,,\n"
                    "Stage Right,00:00:5E:00:53:02,10.201.0.42,,,,,\n"
                    "Nobody,00:00:5E:00:53:77,,,,,,\n",
                [](ApplyPlanWindow* apply) {
                  EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kRefused);
                  EXPECT_FALSE(apply->ApplyButton()->isVisible());
                  const std::string table = TableText(*apply->Table());
                  EXPECT_NE(table.find("2 | 00:00:5E:00:53:01 | "), std::string::npos) << table;
                  EXPECT_NE(table.find("4 | 00:00:5E:00:53:77 | no unit with this MAC answered "
                                       "the search"),
                            std::string::npos)
                      << table;
                  EXPECT_EQ(table.find("00:00:5E:00:53:02"), std::string::npos) << table;
                  EXPECT_EQ(apply->Status()->text().toStdString(),
                            "2 rows are refused: nothing was written. Mend the plan and apply it "
                            "again.");
                });
  EXPECT_EQ(SettingRequests(), before);
  EXPECT_EQ(StateOf(1).ip, HostOrder("10.201.0.12"));
}

// The changes are shown before anything is written; applying sets each changed unit, shows
// each unit's outcome, records the journal and searches again; the same plan once more
// writes nothing.
TEST_F(ListActionsLanTest, AGoodPlanSetsTheUnitsShowsEachOutcomeAndRefreshesTheList) {
  const std::string plan = std::string(kHeader) +
                           "Stage Left,00:00:5E:00:53:01,10.201.0.41,,,,,\n"
                           "Wings,00:00:5E:00:53:02,,,,,,\n"
                           "'=1+2,00:00:5E:00:53:05,,,,,,\n";
  InApplyWindow(plan, [](ApplyPlanWindow* apply) {
    ASSERT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    const std::string changes = TableText(*apply->Table());
    EXPECT_NE(changes.find("00:00:5E:00:53:01 | Stage Left | IP Address | 10.201.0.11 | "
                           "10.201.0.41"),
              std::string::npos)
        << changes;
    EXPECT_NE(changes.find("00:00:5E:00:53:02 | Stage Right | Name | Stage Right | WINGS"),
              std::string::npos)
        << changes;
    EXPECT_NE(changes.find("00:00:5E:00:53:05 | =1+2 | unchanged"), std::string::npos) << changes;
    EXPECT_EQ(apply->Status()->text().toStdString(),
              "2 units to change, 1 unchanged. Apply writes the changes.");
    ApplyAndWait(apply);
    const QTableWidget& table = *apply->Table();
    ASSERT_EQ(table.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(CellOf(table, row, 3), row == 2 ? "unchanged" : "completed") << TableText(table);
    }
    EXPECT_EQ(CellOf(table, 0, 4), "The setting is completed");
    EXPECT_EQ(apply->Status()->text().toStdString(), "2 completed, 0 failed, 1 unchanged");
    EXPECT_TRUE(apply->CloseButton()->isVisible());
    EXPECT_FALSE(apply->CancelButton()->isVisible());
  });
  EXPECT_EQ(StateOf(0).ip, HostOrder("10.201.0.41"));
  // Names are written in capitals, as the setting dialog writes them.
  EXPECT_EQ(NameOf(StateOf(1)).substr(0, 6), "WINGS ");
  // The list was searched again: it shows what the units hold.
  EXPECT_EQ(window->Comm().Devices().count, 3);
  EXPECT_GE(RowOf(L"WINGS"), 0);
  const std::vector<JournalEntry> entries = Journal(journalPath_).ReadAll();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mac, "00:00:5E:00:53:01");
  EXPECT_EQ(entries[0].outcome, "completed");

  const auto before = SettingRequests();
  InApplyWindow(plan, [](ApplyPlanWindow* apply) {
    EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    EXPECT_FALSE(apply->ApplyButton()->isEnabled());
  });
  EXPECT_EQ(SettingRequests(), before);
}

class ListActionsSlowLanTest : public ListActionsLanTest {
 protected:
  std::string UnitFileOfOlder() const override { return kSlowOlderUnit; }
};

// Stage Right leaves .12 for .22 and Stage Left takes .12 over, so it waits for Stage Right.
// Cancel while the free address .22 is probed closes the window once the probe has answered,
// with nothing written; Cancel while Stage Right is being set lets it finish and leaves Stage
// Left alone.
TEST_F(ListActionsSlowLanTest, CancelWaitsForWhatRunsAndLeavesTheRestAlone) {
  const std::string plan = std::string(kHeader) +
                           "Stage Left,00:00:5E:00:53:01,10.201.0.12,,,,,\n"
                           "Stage Right,00:00:5E:00:53:02,10.201.0.22,,,,,\n";
  const auto before = SettingRequests();
  InApplyWindow(
      plan,
      [](ApplyPlanWindow* apply) {
        ASSERT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kChecking);
        QTest::keyClick(apply, Qt::Key_Escape);
        EXPECT_TRUE(apply->isVisible());
        EXPECT_FALSE(apply->CancelButton()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([apply] { return !apply->isVisible(); }, 5000));
        EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kChecking);
      },
      /*atOnce=*/true);
  EXPECT_EQ(SettingRequests(), before);

  InApplyWindow(plan, [](ApplyPlanWindow* apply) {
    ASSERT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    QTest::mouseClick(apply->ApplyButton(), Qt::LeftButton);
    ASSERT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kApplying);
    // Apply again and Esc during the run: neither starts nor ends anything.
    QTest::mouseClick(apply->ApplyButton(), Qt::LeftButton);
    QTest::mouseClick(apply->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(apply->CancelButton()->isEnabled());
    QTest::keyClick(apply, Qt::Key_Escape);
    EXPECT_TRUE(apply->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [apply] { return apply->CurrentStage() == ApplyPlanWindow::Stage::kApplied; }, 20000));
    const std::string table = TableText(*apply->Table());
    EXPECT_NE(table.find("00:00:5E:00:53:01 | Stage Left |  | not run"), std::string::npos)
        << table;
    EXPECT_NE(table.find("00:00:5E:00:53:02 | Stage Right | 100 % | completed"), std::string::npos)
        << table;
  });
  EXPECT_EQ(StateOf(1).ip, HostOrder("10.201.0.22"));
  EXPECT_EQ(StateOf(0).ip, HostOrder("10.201.0.11"));
  EXPECT_EQ(Journal(journalPath_).ReadAll().size(), 1u);
}

// The blink goes to the unit selected when it was asked for; the window stays the blink's
// until the unit has answered (a slow one here): another row picked, Search, a second blink and
// Esc meanwhile change nothing, and the window closes after it.
TEST_F(ListActionsSlowLanTest, BlinkFromTheListReachesTheSelectedUnit) {
  const int slow = RowOf(L"Stage Right");
  const int other = RowOf(L"Stage Left");
  ASSERT_GE(slow, 0);
  ASSERT_GE(other, 0);
  window->List().SelectOnly(slow);
  window->UpdateSelection();
  ASSERT_TRUE(window->BlinkAction()->isEnabled());
  window->BlinkAction()->trigger();
  ASSERT_TRUE(window->IsBlinking());
  window->List().SelectOnly(other);
  window->UpdateSelection();
  EXPECT_FALSE(window->SearchButton()->isEnabled());
  EXPECT_FALSE(window->SettingButton()->isEnabled());
  EXPECT_FALSE(window->BlinkAction()->isEnabled());
  window->BlinkAction()->trigger();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->IsBlinking(); }, 5000));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(StateOf(1).ledBlinks, 1u);
  EXPECT_EQ(StateOf(0).ledBlinks, 0u);
}

}  // namespace
}  // namespace kzd

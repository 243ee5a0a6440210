// The list's actions and the reasons for an empty search on a real X desktop (Xvfb and a
// window manager) against kzd01-sim units on the namespaced test LAN: real keys and clicks
// through xdotool, the desktop's own file dialogs and the PC's real socket. Needs root and the
// desktop; skips otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "apply_plan_window.h"
#include "desktop_actions.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "nft_script.h"
#include "process_temp_dir.h"
#include "reasons_window.h"
#include "run_program.h"
#include "search_progress_dialog.h"
#include "setting_lan_units.h"
#include "shown_checks.h"
#include "test_lan.h"
#include "unit_requests.h"

namespace kzd {
namespace {

using test::ClickOn;
using test::Framed;
using test::HostOrder;
using test::NameOf;
using test::OnNextModalOf;
using test::PressKeys;
using test::TestLan;
using test::TypeText;

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// In the desktop's file dialog: the path typed over the suggested name, then Enter.
void ChooseInFileDialog(const std::string& path) {
  OnNextModalOf<QFileDialog>(
      [path](QFileDialog* dialog) {
        EXPECT_TRUE(Framed(dialog));
        PressKeys("ctrl+a");
        TypeText(path);
        QTest::qWait(200);
        // The completer may show the file it found; Enter takes it, a second Enter the dialog.
        for (int press = 0; press < 3 && dialog->isVisible(); ++press) {
          PressKeys("Return");
          (void)QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 1000);
        }
        if (dialog->isVisible()) {
          ADD_FAILURE() << "the file dialog did not take " << path;
          dialog->reject();
        }
      },
      10000);
}

class DesktopLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::Desktop().Problem().empty()) {
      GTEST_SKIP() << "no X desktop for this test: " << test::Desktop().Problem();
    }
    lan_ = std::make_unique<TestLan>(2, 0);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    ASSERT_EQ(lan_->StartSim(0, test::kSettingNewerUnit), "");
    ASSERT_EQ(lan_->StartSim(1, test::kSettingOlderUnit), "");
    ASSERT_EQ(lan_->EnterPc(), "");
    journalPath_ = test::ProcessTempDir() + "/desktop-lan-journal.jsonl";
    std::filesystem::remove(journalPath_);
    MainWindowLinks links;
    links.journalPath = journalPath_;
    window = std::make_unique<MainWindow>(std::move(links));
    window->show();
    ASSERT_TRUE(Framed(window.get()));
  }

  void TearDown() override {
    window.reset();
    lan_.reset();
  }

  // "Search Devices" clicked; the search runs to its end.
  void Search() {
    OnNextModalOf<SearchProgressDialog>([](SearchProgressDialog* search) {
      EXPECT_TRUE(QTest::qWaitFor([search] { return !search->isVisible(); }, 15000));
    });
    ClickOn(window->SearchButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->Comm().Devices().count == 2; }, 15000));
    ASSERT_TRUE(Framed(window.get()));
  }

  // Ctrl+O, the plan chosen in the file dialog; `inside` runs in the apply window once its
  // check has answered, and closes it with a key.
  void ApplyWithKeys(const std::string& plan, const std::function<void(ApplyPlanWindow*)>& inside) {
    const std::string path = test::ProcessTempDir() + "/desktop-venue.csv";
    std::ofstream(path, std::ios::binary) << plan;
    bool opened = false;
    OnNextModalOf<ApplyPlanWindow>(
        [&](ApplyPlanWindow* apply) {
          opened = true;
          EXPECT_TRUE(Framed(apply));
          EXPECT_TRUE(QTest::qWaitFor(
              [apply] { return apply->CurrentStage() != ApplyPlanWindow::Stage::kChecking; },
              5000));
          inside(apply);
          if (apply->isVisible()) {
            PressKeys("Escape");
            EXPECT_TRUE(QTest::qWaitFor([apply] { return !apply->isVisible(); }, 5000));
          }
        },
        15000);
    ChooseInFileDialog(path);
    PressKeys("ctrl+o");
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened; }, 20000));
    QTest::qWait(100);
  }

  std::unique_ptr<TestLan> lan_;
  std::string journalPath_;
  std::unique_ptr<MainWindow> window;
};

// Export with the context menu's keys, edit the file as a spreadsheet would, apply it: the
// refused plan writes nothing, the good one sets the units, and once more it writes nothing.
TEST_F(DesktopLanTest, ExportEditAndApplyWithRealKeys) {
  Search();
  ClickOn(window->List().viewport(),
          window->List().visualRect(window->List().model()->index(0, 1)).center());
  const std::string exported = test::ProcessTempDir() + "/desktop-units.csv";
  std::filesystem::remove(exported);
  ChooseInFileDialog(exported);
  bool menuShown = false;
  test::OnNextPopup([&menuShown](QWidget*) {
    menuShown = true;
    // The Menu key opens it with no item active: Export List… is the second.
    PressKeys("Down");
    PressKeys("Down");
    PressKeys("Return");
  });
  PressKeys("Menu");
  ASSERT_TRUE(QTest::qWaitFor([&menuShown] { return menuShown; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&exported] { return std::filesystem::exists(exported); }, 20000));
  const std::string csv = FileText(exported);
  ASSERT_NE(csv.find("Stage Left,00:00:5E:00:53:01,10.201.0.11,"), std::string::npos) << csv;

  const auto before = test::SettingRequests(*lan_, 2);
  ApplyWithKeys(Replaced(csv, "10.201.0.11,", "10.201.0.311,"), [](ApplyPlanWindow* apply) {
    EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kRefused);
    EXPECT_EQ(apply->Table()->rowCount(), 1);
  });
  EXPECT_EQ(test::SettingRequests(*lan_, 2), before);

  const std::string good =
      Replaced(Replaced(csv, "Stage Left,", "Wings,"), "10.201.0.12,", "10.201.0.42,");
  ApplyWithKeys(good, [](ApplyPlanWindow* apply) {
    ASSERT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    // Apply has the focus: Enter starts it.
    PressKeys("Return");
    EXPECT_TRUE(QTest::qWaitFor(
        [apply] { return apply->CurrentStage() == ApplyPlanWindow::Stage::kApplied; }, 30000));
    EXPECT_EQ(apply->Status()->text().toStdString(), "2 completed, 0 failed, 0 unchanged");
  });
  EXPECT_EQ(NameOf(test::StateOf(*lan_, 0)).substr(0, 6), "WINGS ");
  EXPECT_EQ(test::StateOf(*lan_, 1).ip, HostOrder("10.201.0.42"));

  const auto after = test::SettingRequests(*lan_, 2);
  ApplyWithKeys(good, [](ApplyPlanWindow* apply) {
    EXPECT_EQ(apply->CurrentStage(), ApplyPlanWindow::Stage::kConfirming);
    EXPECT_FALSE(apply->ApplyButton()->isEnabled());
  });
  EXPECT_EQ(test::SettingRequests(*lan_, 2), after);
}

// A unit's row clicked, Shift+F10, "Blink LED": the unit blinks.
TEST_F(DesktopLanTest, BlinkFromTheListMenuReachesTheUnit) {
  Search();
  DeviceListWidget& list = window->List();
  int row = -1;
  for (int r = 0; r < list.RowCount(); ++r) {
    row = list.CellText(r, kColumnName) == L"Stage Right" ? r : row;
  }
  ASSERT_GE(row, 0);
  ClickOn(list.viewport(), list.visualRect(list.model()->index(row, 1)).center());
  ASSERT_TRUE(QTest::qWaitFor([this] { return window->BlinkAction()->isEnabled(); }, 3000));
  test::OnNextPopup([](QWidget*) {
    PressKeys("Down");
    PressKeys("Return");
  });
  PressKeys("shift+F10");
  ASSERT_TRUE(QTest::qWaitFor([this] { return test::StateOf(*lan_, 1).ledBlinks == 1; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->IsBlinking(); }, 5000));
  EXPECT_EQ(test::StateOf(*lan_, 0).ledBlinks, 0u);
}

// Replies dropped by the PC's firewall: the search finds nothing, says so, and its reasons
// name the rule that drops them.
TEST_F(DesktopLanTest, AnEmptySearchOffersTheReasonsThatNameTheDroppingRule) {
  if (access("/usr/sbin/nft", X_OK) != 0) {
    GTEST_SKIP() << "nft is not installed (scripts/bootstrap installs nftables)";
  }
  const test::ProgramResult nft = test::Nft(test::kDropByDefaultFirewall);
  ASSERT_EQ(nft.exitCode, 0) << nft.err;

  test::ShownLine firewall;
  bool offered = false;
  OnNextModalOf<ReasonsOfferBox>(
      [&](ReasonsOfferBox* offer) {
        offered = true;
        EXPECT_TRUE(Framed(offer));
        OnNextModalOf<ReasonsWindow>(
            [&](ReasonsWindow* reasons) {
              EXPECT_TRUE(Framed(reasons));
              EXPECT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 15000));
              firewall = test::ShownLineOf(*reasons, QStringLiteral("firewall"));
              PressKeys("Escape");
              EXPECT_TRUE(QTest::qWaitFor([reasons] { return !reasons->isVisible(); }, 5000));
            },
            10000);
        ClickOn(offer->ReasonsButton());
      },
      20000);
  OnNextModalOf<SearchProgressDialog>([](SearchProgressDialog* search) {
    EXPECT_TRUE(QTest::qWaitFor([search] { return !search->isVisible(); }, 15000));
  });
  ClickOn(window->SearchButton());
  ASSERT_TRUE(QTest::qWaitFor([&offered] { return offered; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&firewall] { return !firewall.finding.isEmpty(); }, 30000));
  EXPECT_EQ(window->Comm().Devices().count, 0);
  EXPECT_EQ(firewall.verdict, QStringLiteral("problem"));
  EXPECT_TRUE(firewall.finding.contains(
      QStringLiteral("dropped by table inet kzdwall, chain input: policy drop")))
      << firewall.finding.toStdString();
}

}  // namespace
}  // namespace kzd

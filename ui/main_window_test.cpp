/*
 * Drives a real main window with synthetic clicks and keys, against a simulated segment of units
 * and a fixed table of adapters, and checks layout, list contents, button states, focus and menus.
 * The window opens with placeholder rows, so tests that need units first run a search that is
 * cancelled after one pass. Modal dialogs and menus block the click or key that opens them, so a
 * handler has to be registered beforehand and has to get the dialog closed again. Expected
 * positions and colours are exact pixels, and a change to the layout or the palette shows up here
 * first.
 */
#include "main_window.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstring>

#include "main_window_steps.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "search_progress_dialog.h"
#include "show_msg_box.h"
#include "simulated_segment.h"
#include "skin_manager.h"
#include "table_host_network.h"
#include "value_names.h"
#include "window_frame.h"

namespace kzd {
namespace {

using test::OnNextModal;

// Given to the adapter table; the search test later compares it byte for byte with the sender MAC
// the comm holds.
constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

class MainWindowTest : public ::testing::Test {
 protected:
  // Derived fixtures pass their own units; the default is the set of four that the search test
  // spells out. The links left empty keep their defaults.
  explicit MainWindowTest(sim::UnitSet units = test::FourKindsOfUnits())
      : segment(std::move(units)),
        hostNetwork("10.250.77.1", "255.255.255.0", kPcMac),
        window(MainWindowLinks{&segment, &hostNetwork, {}, {}}) {}

  // Focus and key tests need an active window, as there is no focus widget without one. A fatal
  // failure here makes the framework skip the test body.
  void SetUp() override { ASSERT_TRUE(test::ShownAndActive(window)); }

  // Runs "Search Devices" and cancels at once, so the search ends after its first pass.
  void SearchOnePass() { ASSERT_TRUE(test::SearchedOnePass(window)); }

  // Clicks the middle of the row's name cell. The event goes to the viewport, because that is the
  // widget that receives an item view's mouse events.
  void ClickRow(int row) {
    DeviceListWidget& list = window.List();
    const QRect cell = list.visualRect(list.model()->index(row, kColumnName));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Sends the key to whichever widget has the focus, as a keyboard would. The assertion leaves
  // only this helper, so a test carries on after a missing focus, with the failure recorded.
  void PressKey(int key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
  }

  // The two buttons are expected to change together. A difference is reported as a failure, and
  // the state of "Setting" is what the caller gets.
  bool UnitButtonsEnabled() const {
    EXPECT_EQ(window.SettingButton()->isEnabled(), window.OptionButton()->isEnabled());
    return window.SettingButton()->isEnabled();
  }

  // The order of these members matters: the window holds pointers to the two before it, so it must
  // be built after them and destroyed first.
  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
  MainWindow window;
};

TEST_F(MainWindowTest, OpensWithSixStripedPlaceholderRowsAndUnitButtonsDisabled) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("KZD-01 Setting Tool Ver.1.13"));
  // 925 by 239 is the size with the frame, so it is converted to the client size before comparing.
  // The position below uses the outer size directly.
  EXPECT_EQ(window.size(), ClientSize({925, 239}, kSizingFrame));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window.frameGeometry().topLeft(),
            QPoint((screen.width() - 925) / 2, (screen.height() - 239) / 2));
  EXPECT_EQ(window.SearchButton()->geometry(), QRect(19, 19, 125, 26));
  EXPECT_EQ(window.SettingButton()->geometry(), QRect(692, 19, 100, 26));
  EXPECT_EQ(window.OptionButton()->geometry(), QRect(800, 19, 100, 26));
  EXPECT_EQ(window.List().geometry(), QRect(20, 52, 880, 138));
  EXPECT_EQ(window.SearchButton()->text(), QStringLiteral("Search Devices"));
  EXPECT_TRUE(window.SearchButton()->isEnabled());
  EXPECT_FALSE(UnitButtonsEnabled());
  // This flag is shared by the whole process, so the check also relies on no earlier test having
  // ticked a "don't ask again" box.
  EXPECT_TRUE(showTargetTxWarning);
  // Has to be checked soon after showing, while the repaint delay of 500 ms is still running.
  EXPECT_TRUE(window.IsRepaintPending());

  DeviceListWidget& list = window.List();
  ASSERT_EQ(list.RowCount(), 6);
  for (int row = 0; row < 6; ++row) {
    EXPECT_FALSE(IsUnitRow(list, row));
    EXPECT_EQ(list.item(row, kColumnName)->background().color(),
              row % 2 == 0 ? QColor(59, 59, 59) : QColor(48, 48, 48));
  }
  // Six rows and the heading fill the list exactly.
  EXPECT_EQ(list.rowAt(list.viewport()->height() - 1), 5);
  EXPECT_EQ(list.rowAt(list.viewport()->height()), -1);

  // The panel, and the dark line left of and under the list.
  const QImage image = window.grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 0, 0));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(37, 37, 37));
  // The list starts at x = 20, so x = 19 is the line on its left. It covers y = 52 to 189, so y =
  // 190 is the line below it and y = 191 is panel again.
  EXPECT_EQ(image.pixelColor(19, 120), QColor(22, 22, 22));
  EXPECT_EQ(image.pixelColor(400, 190), QColor(22, 22, 22));
  EXPECT_EQ(image.pixelColor(400, 191), QColor(37, 37, 37));
}

TEST_F(MainWindowTest, SearchListsUnitsInAnswerOrderWithTheirTexts) {
  // Registered before the click further down, which does not return until the search dialog has
  // closed.
  OnNextModal([this](QWidget* modal) {
    auto* search = qobject_cast<SearchProgressDialog*>(modal);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->windowTitle(), QStringLiteral("Search"));
    EXPECT_EQ(search->size(), ClientSize({380, 137}, kDialogFrame));
    const QRect area = window.frameGeometry();
    // The dialog is centred over the main window's frame, not over the screen.
    EXPECT_EQ(search->frameGeometry().topLeft(), QPoint(area.left() + (area.width() - 380) / 2,
                                                        area.top() + (area.height() - 137) / 2));
    const auto labels = search->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Now Searching..."));
    EXPECT_EQ(labels[0]->geometry(), QRect(21, 16, 93, 15));
    EXPECT_EQ(search->ProgressBar()->geometry(), QRect(19, 40, 336, 7));
    EXPECT_EQ(search->CancelButton()->geometry(), QRect(137, 63, 100, 26));
    EXPECT_EQ(search->CancelButton()->text(), QStringLiteral("Cancel"));
    // Escape cancels too: the pass runs to its end, then the dialog closes by itself.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->isVisible());
  });
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);

  // One line per unit in the order of the answers, with the eight texts from the name to the
  // version. "Old unit" covers the fallback texts for a unit whose region, band and channel are
  // not known.
  const std::vector<std::vector<std::wstring>> expected = {
      {L"Hall A", L"00:00:5E:00:53:11", L"10.250.77.11", L"255.255.255.0", L"Europe",
       L"CE3338,CE5157", L"CH14", L"1.23"},
      {L"Stage left", L"00:00:5E:00:53:12", L"10.250.77.12", L"255.255.255.0", L"Japan", L"JAB/JB",
       L"CH14", L"1.22"},
      {L"Old unit", L"00:00:5E:00:53:13", L"10.250.77.13", L"255.255.255.0", L"Unknown", L"Unknown",
       L"Unknown", L"Old"},
      {L"Booth", L"00:00:5E:00:53:14", L"10.250.77.14", L"255.255.255.0", L"North America",
       L"U1424,U3040", L"CH14", L"1.25"},
  };
  DeviceListWidget& list = window.List();
  ASSERT_EQ(list.RowCount(), 6);
  for (int row = 0; row < 4; ++row) {
    for (int column = kColumnName; column <= kColumnVersion; ++column) {
      // The texts are indexed from zero and the columns from one, so "Hall A" at [0][0] is
      // compared with column 1.
      EXPECT_EQ(list.CellText(row, column), expected[row][column - 1]) << row << "," << column;
    }
  }
  // Four units leave rows 4 and 5 as placeholders, and the stripes run on through them unchanged.
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(IsUnitRow(list, row), row < 4);
    EXPECT_EQ(list.item(row, kColumnMac)->foreground().color(), QColor(215, 215, 215));
    EXPECT_EQ(list.item(row, kColumnMac)->background().color(),
              row % 2 == 0 ? QColor(59, 59, 59) : QColor(48, 48, 48));
  }
  EXPECT_EQ(window.Comm().Devices().count, 4);
  // A search selects nothing by itself, so the unit buttons stay off until a row is picked.
  EXPECT_FALSE(UnitButtonsEnabled());
  // The unit's sender MAC came from the PC's adapter.
  EXPECT_EQ(std::memcmp(window.Comm().PcMac().data(), kPcMac.data(), kMacSize), 0);

  // A second search starts from an empty list.
  SearchOnePass();
  // The count is 4 again and not 8, which shows that the first search's units were dropped.
  EXPECT_EQ(window.Comm().Devices().count, 4);
  EXPECT_EQ(list.RowCount(), 6);
}

TEST_F(MainWindowTest, OnlyAUnitRowEnablesSettingAndOption) {
  SearchOnePass();
  // With four units, rows 4 and 5 are placeholders. From the second click on, each one has to flip
  // the buttons, so a state left over from the click before cannot pass.
  const struct {
    int row;  // -1: where no cell is, right of the last column
    bool enabled;
  } clicks[] = {{5, false}, {0, true}, {4, false}, {3, true}, {-1, false}};
  for (const auto& click : clicks) {
    if (click.row >= 0) {
      ClickRow(click.row);
    } else {
      QTest::mouseClick(window.List().viewport(), Qt::LeftButton, {},
                        QPoint(window.List().viewport()->width() - 3, 30));
    }
    EXPECT_EQ(UnitButtonsEnabled(), click.enabled) << click.row;
    // Selection and button state are separate: a placeholder row is still reported as selected,
    // and only a click beside the cells gives -1.
    EXPECT_EQ(window.SelectedRow(), click.row) << click.row;
  }
}

TEST_F(MainWindowTest, WideningMovesTheRightButtonsAndGivesVersionTheExtraWidth) {
  const QSize start = window.size();
  // Every value is a base plus the extra width: 682, 800, 880 and 74. For 37 this gives 719, 837,
  // 917 and 111. "Setting" opens at x = 692 but stands at 682 once the window has been resized,
  // even back at the starting width. The widest case comes first so that the case of 0 is a real
  // resize.
  const struct {
    int extraWidth;
    int settingLeft;
    int optionLeft;
    int listWidth;
    int versionWidth;
  } cases[] = {{100, 782, 900, 980, 174}, {0, 682, 800, 880, 74}, {37, 719, 837, 917, 111}};
  for (const auto& c : cases) {
    window.resize(start.width() + c.extraWidth, start.height());
    EXPECT_EQ(window.SettingButton()->x(), c.settingLeft) << c.extraWidth;
    EXPECT_EQ(window.OptionButton()->x(), c.optionLeft) << c.extraWidth;
    EXPECT_EQ(window.List().geometry(), QRect(20, 52, c.listWidth, 138)) << c.extraWidth;
    EXPECT_EQ(window.List().columnWidth(kColumnVersion), c.versionWidth) << c.extraWidth;
    EXPECT_EQ(window.SearchButton()->geometry(), QRect(19, 19, 125, 26));
  }
  // Asks for less width and more height at once. Getting the starting size back shows that the
  // width has its minimum there and that the height cannot grow.
  window.resize(start.width() - 200, start.height() + 80);
  EXPECT_EQ(window.size(), start);
}

TEST_F(MainWindowTest, EnterDoesNothingAndEscapeCloses) {
  // The focus is put on a button on purpose, since a dialog's push button would normally react to
  // Enter.
  window.SearchButton()->setFocus();
  PressKey(Qt::Key_Return);
  PressKey(Qt::Key_Enter);
  // Gives the event loop time to bring up a dialog or send a frame, so that the two checks below
  // mean something.
  QTest::qWait(150);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(segment.sendCount, 0);

  // The same keys are tried from the list, which is a different receiver for the window's event
  // filter.
  window.List().setFocus();
  PressKey(Qt::Key_Return);
  EXPECT_TRUE(window.isVisible());
  PressKey(Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowTest, CtrlVOnTheLastRowTogglesTheBuildTag) {
  const QString caption = QStringLiteral("KZD-01 Setting Tool Ver.1.13");
  DeviceListWidget& list = window.List();
  list.setFocus();
  // Row 2 is not the last one, so the key must leave the title alone. Row 5 is the last of the
  // six, and placeholder rows are enough for this, so no search is run.
  list.SelectOnly(2);
  PressKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window.windowTitle(), caption);

  list.SelectOnly(5);
  PressKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window.windowTitle(), caption + QStringLiteral("(141222A)"));
  // V without Ctrl changes nothing, and the next Ctrl+V takes the tag away again.
  PressKey(Qt::Key_V);
  EXPECT_EQ(window.windowTitle(), caption + QStringLiteral("(141222A)"));
  PressKey(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(window.windowTitle(), caption);
}

// A right click on the list, the Menu key and Shift+F10 open the list's menu; a right click
// leaves the selection as it is. Blink needs a unit row, export and apply a found unit.
TEST_F(MainWindowTest, TheListMenuOpensByMouseAndKeysAndLeavesTheSelection) {
  DeviceListWidget& list = window.List();
  const QRect cell = list.visualRect(list.model()->index(3, kColumnName));
  // Collects the entries of the menu that `open` brings up, marking disabled ones with "(off)" and
  // turning the tab before the key into a space. The watcher is set before `open` runs, because
  // the menu blocks until it is closed.
  const auto menuTexts = [](const std::function<void()>& open) {
    QStringList texts;
    test::OnNextPopup([&texts](QWidget* popup) {
      for (QAction* action : popup->actions()) {
        if (!action->isSeparator()) {
          texts << action->text() + (action->isEnabled() ? "" : " (off)");
          texts.back().replace(QLatin1Char('\t'), QLatin1Char(' '));
        }
      }
      // Without this the menu's exec would not return, and neither would `open`.
      popup->close();
    });
    open();
    return texts;
  };
  const auto rightClick = [&] {
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, cell.center());
  };
  // Before a search there is neither a unit row nor a found unit, so only the log can be opened.
  EXPECT_EQ(menuTexts(rightClick),
            QStringList({"Blink LED Ctrl+B (off)", "Export List… Ctrl+E (off)",
                         "Apply Plan… Ctrl+O (off)", "Setting Log… Ctrl+L"}));
  EXPECT_EQ(list.SelectedRow(), -1);

  SearchOnePass();
  // Row 0 holds a unit, which turns Blink on; the found units alone turn on export and apply.
  ClickRow(0);
  const QStringList all = {"Blink LED Ctrl+B", "Export List… Ctrl+E", "Apply Plan… Ctrl+O",
                           "Setting Log… Ctrl+L"};
  EXPECT_EQ(menuTexts([this] { PressKey(Qt::Key_Menu); }), all);
  EXPECT_EQ(menuTexts([this] { PressKey(Qt::Key_F10, Qt::ShiftModifier); }), all);
  EXPECT_EQ(menuTexts(rightClick), all);
  EXPECT_EQ(list.SelectedRow(), 0);
}

TEST_F(MainWindowTest, ArrowKeysWalkTheButtonsAndTheRows) {
  SearchOnePass();
  QWidget* const search = window.SearchButton();
  QWidget* const setting = window.SettingButton();
  QWidget* const option = window.OptionButton();
  QWidget* const list = &window.List();

  // With "Setting" disabled, Down from "Search Devices" goes to the first row.
  search->setFocus();
  PressKey(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(window.List().SelectedRow(), 0);
  EXPECT_TRUE(UnitButtonsEnabled());

  // Each step starts where the one before ended, so the order is part of the test. Down stops at
  // row 5, the last one. Up from row 0 moves the focus to "Option" while row 0 stays selected,
  // which is why the buttons remain enabled along the way back to the list.
  const struct {
    int key;
    QWidget* focus;
    int row;
    bool enabled;
  } steps[] = {
      {Qt::Key_Down, list, 1, true},    {Qt::Key_Right, list, 2, true},
      {Qt::Key_Down, list, 3, true},    {Qt::Key_Down, list, 4, false},
      {Qt::Key_Down, list, 5, false},   {Qt::Key_Down, list, 5, false},
      {Qt::Key_Up, list, 4, false},     {Qt::Key_Up, list, 3, true},
      {Qt::Key_Up, list, 2, true},      {Qt::Key_Left, list, 1, true},
      {Qt::Key_Up, list, 0, true},      {Qt::Key_Up, option, 0, true},
      {Qt::Key_Left, setting, 0, true}, {Qt::Key_Up, search, 0, true},
      {Qt::Key_Left, search, 0, true},  {Qt::Key_Right, setting, 0, true},
      {Qt::Key_Down, option, 0, true},  {Qt::Key_Right, list, 0, true},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    PressKey(steps[i].key);
    EXPECT_EQ(QApplication::focusWidget(), steps[i].focus) << "step " << i;
    EXPECT_EQ(window.List().SelectedRow(), steps[i].row) << "step " << i;
    EXPECT_EQ(UnitButtonsEnabled(), steps[i].enabled) << "step " << i;
  }
}

// The first two units share an address and the third has its own, so rows 0 and 1 must be refused
// and row 2 accepted.
class SharedIpTest : public MainWindowTest {
 protected:
  SharedIpTest()
      : MainWindowTest(test::MakeSimUnits({
            {0x21, "First", "10.250.77.20", "1.25", kLocationJapan, 0x01, 0, false},
            {0x22, "Second", "10.250.77.20", "1.25", kLocationJapan, 0x01, 0, false},
            {0x23, "Third", "10.250.77.23", "1.25", kLocationJapan, 0x01, 0, false},
        })) {}
};

TEST_F(SharedIpTest, OptionRefusesAUnitWhoseAddressAnotherUnitHas) {
  SearchOnePass();
  // Both sides of the collision are tried, as the refusal must not depend on which unit answered
  // first.
  for (const int row : {0, 1}) {
    ClickRow(row);
    // The checks inside the handler never run if no box appears, so the flag is what catches that
    // case.
    bool shown = false;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<MessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      shown = true;
      EXPECT_EQ(box->TextStatic()->text(),
                QStringLiteral("IP address of selected KZD has collided with IP address of other "
                               "KZD.\nPlease set it to another IP address."));
      // A picture that is not null also shows that the file for this kind was found and could be
      // loaded.
      EXPECT_EQ(box->Picture().isNull(), false);  // kind 16
      EXPECT_EQ(box->windowTitle(), QStringLiteral("KZD-01 setting tool"));
      QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(window.OptionButton(), Qt::LeftButton);
    EXPECT_TRUE(shown) << row;
  }

  // A unit with an address of its own gets its option dialog.
  ClickRow(2);
  bool opened = false;
  // Only the type of the dialog matters here; it is closed at once so that the click below can
  // return.
  OnNextModal([&](QWidget* modal) {
    opened = qobject_cast<OptionDialog*>(modal) != nullptr;
    modal->close();
  });
  QTest::mouseClick(window.OptionButton(), Qt::LeftButton);
  EXPECT_TRUE(opened);
}

// Uses no fixture, because the skin has to be loaded before the window exists and the window has
// to be gone before the last check. The inner block sets that lifetime.
TEST(MainWindowSkinTest, DestroyingTheMainWindowUnloadsTheSkin) {
  SkinManager& skin = SkinManager::Instance();
  skin.SetApplyOptions(7);
  ASSERT_TRUE(skin.LoadSkin(QStringLiteral("Styles/ProSkin"), QStringLiteral("ProSkin.ini")));
  {
    test::SimulatedSegment segment(test::MakeSimUnits({}));
    test::TableHostNetwork hostNetwork("10.250.77.1", "255.255.255.0", kPcMac);
    MainWindow window(MainWindowLinks{&segment, &hostNetwork, {}, {}});
    EXPECT_TRUE(skin.IsLoaded());
  }
  EXPECT_FALSE(skin.IsLoaded());
}

}  // namespace
}  // namespace kzd

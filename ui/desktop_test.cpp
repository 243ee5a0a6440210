// The windows on a real X desktop: Xvfb with the openbox window manager (desktop_test_app.cpp).
// Keys and clicks arrive as XTest events through xdotool, pasted text comes from another
// program's X selection, and sizes and hints are read as the window manager sees them.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "desktop_actions.h"
#include "desktop_session.h"
#include "echo_reply_match.h"
#include "held_probe.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "run_program.h"
#include "search_progress_dialog.h"
#include "setting_dialog.h"
#include "setting_progress_dialog.h"
#include "show_msg_box.h"
#include "simulated_segment.h"
#include "table_host_network.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

using test::Framed;
using test::OnNextModalOf;
using test::PressKeys;
using test::RunXTool;
using test::XProperty;

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr int kEuropeRow = 0;

// The outer size of a window as the X server and the window manager have it: the client
// window's size and the frame extents the manager announces.
QSize XOuterSize(const QWidget* window) {
  const std::string info = RunXTool({"xwininfo", "-id", std::to_string(window->winId())});
  const std::string extents = XProperty(window->winId(), "_NET_FRAME_EXTENTS");
  int width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
  const auto number = [&info](const char* label) {
    const auto at = info.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
  };
  width = number("Width:");
  height = number("Height:");
  const auto equals = extents.find('=');
  if (equals == std::string::npos || std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d",
                                                 &left, &right, &top, &bottom) != 4) {
    return {};
  }
  return {width + left + right, height + top + bottom};
}

class DesktopTest : public ::testing::Test {
 protected:
  DesktopTest()
      : segment(test::FourKindsOfUnits()), hostNetwork("10.250.77.1", "255.255.255.0", kPcMac) {}

  void SetUp() override {
    if (!test::Desktop().Problem().empty()) {
      GTEST_SKIP() << "no X desktop for this test: " << test::Desktop().Problem();
    }
    window = std::make_unique<MainWindow>(MainWindowLinks{
        &segment, &hostNetwork, {}, [](std::uint32_t, std::function<void(int)> answer) {
          answer(1);
        }});
    window->show();
    ASSERT_TRUE(Framed(window.get()));
  }

  void Search() {
    OnNextModalOf<SearchProgressDialog>([](SearchProgressDialog* search) {
      if (!QTest::qWaitFor([search] { return !search->isVisible(); }, 3000)) {
        search->reject();
      }
    });
    QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
    ASSERT_TRUE(Framed(window.get()));
  }

  // A setting dialog on `row`, shown without its own event loop, framed and active.
  std::unique_ptr<SettingDialog> OpenSetting(int row) {
    window->List().selectRow(row);
    auto dialog = std::make_unique<SettingDialog>(
        window.get(), window->Comm(), window->List(),
        [](std::uint32_t, std::function<void(int)> answer) { answer(1); });
    dialog->show();
    EXPECT_TRUE(Framed(dialog.get()));
    return dialog;
  }

  // After a search, `check` sees the main window, a setting dialog and the option dialog, each
  // framed, with the outer size it has at scale 1.
  void CheckEachWindow(const std::function<void(QWidget*, QSize)>& check) {
    Search();
    check(window.get(), {925, 239});
    {
      const auto dialog = OpenSetting(kEuropeRow);
      check(dialog.get(), {318, 495});
      dialog->reject();
    }
    InOptionDialog([&check](OptionDialog* option) { check(option, {357, 389}); });
  }

  // Opens the option dialog of the Europe row with the "Option" button; `inside` runs in it,
  // once it is framed, before it closes.
  void InOptionDialog(const std::function<void(OptionDialog*)>& inside) {
    window->List().SelectOnly(kEuropeRow);
    window->UpdateSelection();
    bool opened = false;
    OnNextModalOf<OptionDialog>([&](OptionDialog* option) {
      opened = true;
      EXPECT_TRUE(Framed(option));
      inside(option);
      option->reject();
    });
    QTest::mouseClick(window->OptionButton(), Qt::LeftButton);
    EXPECT_TRUE(opened);
  }

  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
  // Made once the desktop is known to run.
  std::unique_ptr<MainWindow> window;
};

TEST_F(DesktopTest, EscapeClosesTheSettingDialogWhereverTheFocusIs) {
  Search();
  for (const int edit : {-1, 0, 3, 4, 7}) {
    SCOPED_TRACE(edit);
    const auto dialog = OpenSetting(kEuropeRow);
    QLineEdit* focus = edit < 0 ? dialog->NameEdit() : dialog->OctetEdit(edit);
    focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([focus] { return focus->hasFocus(); }));
    PressKeys("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog->isVisible(); }, 2000));
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
}

// Text that another program offers through an X selection, pasted each way the desktop has.
TEST_F(DesktopTest, PastedTextPassesTheSameFilterAsTypedText) {
  Search();
  struct Case {
    const char* how;
    const char* selection;
    int edit;  // -1 the name, otherwise an octet
    const char* offered;
    const char* shown;
  };
  const Case cases[] = {
      {"ctrl+v", "clipboard", -1, "ab.c#1", "ABC#1"},
      {"shift+Insert", "clipboard", -1, "x y%z", "X YZ"},
      {"middle click", "primary", -1, "hall;b", "HALLB"},
      {"ctrl+v", "clipboard", 3, "x25", "25"},
      {"shift+Insert", "clipboard", 5, "1.2", "12"},
      {"middle click", "primary", 6, "9 9", "99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " into " + std::to_string(c.edit));
    const auto dialog = OpenSetting(kEuropeRow);
    QLineEdit* edit = c.edit < 0 ? dialog->NameEdit() : dialog->OctetEdit(c.edit);
    edit->setFocus();
    edit->clear();
    ASSERT_TRUE(test::OwnSelection(c.selection, c.offered));
    if (std::string(c.how) == "middle click") {
      const QPoint centre = edit->mapToGlobal(edit->rect().center());
      RunXTool({"xdotool", "mousemove", "--sync", std::to_string(centre.x()),
                std::to_string(centre.y()), "click", "2"});
    } else {
      PressKeys(c.how);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !edit->text().isEmpty(); }, 2000));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    if (c.edit < 0) {
      EXPECT_EQ(dialog->Form().Controls().name, QString::fromLatin1(c.shown).toStdWString());
    } else {
      EXPECT_EQ(dialog->Form().Controls().ipOctets.size(), 4u);
    }
    dialog->reject();
  }
}

// Real keys and clicks while the probe of a new address is held back, on a LAN of two units
// at .11 and .12: nothing done during the wait reaches a unit.
class DesktopProbeTest : public DesktopTest {
 protected:
  // Opens the setting dialog of the Europe unit (.11) with a held probe, types the new last
  // octet with real keys and presses Enter in the edit; the probe then waits.
  std::unique_ptr<SettingDialog> CommitAddress(const std::string& lastOctet) {
    Search();
    window->List().selectRow(kEuropeRow);
    auto dialog = std::make_unique<SettingDialog>(window.get(), window->Comm(), window->List(),
                                                  probe.Probe());
    dialog->show();
    EXPECT_TRUE(Framed(dialog.get()));
    QLineEdit* edit = dialog->OctetEdit(3);
    edit->setFocus();
    edit->selectAll();
    EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    RunXTool({"xdotool", "type", "--delay", "30", lastOctet});
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QString::fromStdString(lastOctet); }));
    PressKeys("Return");
    EXPECT_TRUE(QTest::qWaitFor([this] { return static_cast<bool>(probe.answer); }));
    return dialog;
  }

  // Answers the probe "free", dismisses the setting's message and returns it.
  QString AnswerFree(SettingDialog& dialog) {
    QString outcome;
    OnNextModalOf<MessageBox>(
        [&outcome](MessageBox* box) {
          outcome = box->TextStatic()->text();
          box->accept();
        },
        15000);
    probe.Answer(kProbeFree);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 15000));
    return outcome;
  }

  const sim::UnitState& Unit(std::size_t index) const {
    return segment.Units().Unit(index).State();
  }

  void ClickAt(QWidget* widget) { test::ClickOn(widget); }

  test::HeldProbe probe;
};

TEST_F(DesktopProbeTest, AnOctetTypedDuringTheProbeIsNeverWritten) {
  const auto dialog = CommitAddress("99");
  PressKeys("BackSpace");
  PressKeys("BackSpace");
  RunXTool({"xdotool", "type", "--delay", "30", "12"});
  PressKeys("Return");
  QTest::qWait(300);
  EXPECT_EQ(dialog->OctetEdit(3)->text(), QStringLiteral("99"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(AnswerFree(*dialog), QStringLiteral("The setting is completed"));
  ASSERT_EQ(probe.addresses.size(), 1u);
  EXPECT_EQ(ntohl(probe.addresses[0]), 0x0AFA4D63u);
  EXPECT_EQ(Unit(0).ip, 0x0AFA4D63u);  // 10.250.77.99, as checked at OK
  EXPECT_EQ(Unit(1).ip, 0x0AFA4D0Cu);  // the other unit keeps .12 alone
}

TEST_F(DesktopProbeTest, ARadioPlanClickedDuringTheProbeIsNeverWritten) {
  const sim::UnitState before = Unit(0);
  const auto dialog = CommitAddress("98");
  ClickAt(dialog->TargetTxBox(1));
  ClickAt(dialog->LocationCombo());
  PressKeys("Down");
  PressKeys("Return");
  ClickAt(dialog->CustomBox());
  QTest::qWait(300);
  EXPECT_EQ(QApplication::activeModalWidget(), dialog.get()) << "a box or list opened";
  EXPECT_EQ(dialog->LocationCombo()->currentText(), QStringLiteral("Europe"));
  EXPECT_FALSE(dialog->TargetTxBox(1)->isChecked());
  EXPECT_EQ(AnswerFree(*dialog), QStringLiteral("The setting is completed"));
  const sim::UnitState& after = Unit(0);
  EXPECT_EQ(after.ip, 0x0AFA4D62u);
  EXPECT_EQ(after.location, before.location);
  EXPECT_EQ(after.targetTx, before.targetTx);
  EXPECT_EQ(after.bandCode, before.bandCode);
  EXPECT_EQ(after.remoteCh, before.remoteCh);
  EXPECT_EQ(after.customCh, before.customCh);
}

TEST_F(DesktopTest, OptionDialogOpensWithNoControlFocusedAndSpaceStartsNothing) {
  Search();
  InOptionDialog([this](OptionDialog* option) {
    EXPECT_FALSE(option->LedButton()->hasFocus());
    EXPECT_FALSE(option->SelfCheckButton()->hasFocus());
    const int sent = segment.sendCount;
    PressKeys("space");
    QTest::qWait(300);
    EXPECT_EQ(segment.sendCount, sent) << "a request went out";
  });
}

// Where the buttons and the list stand for the main window's outer width after a size change
// ("Setting" then stands 10 pixels further left than at the start).
void ExpectLaidOutFor(MainWindow& window) {
  const int growth = XOuterSize(&window).width() - 925;
  EXPECT_EQ(window.SearchButton()->geometry(), QRect(19, 19, 125, 26));
  EXPECT_EQ(window.SettingButton()->x(), 682 + growth);
  EXPECT_EQ(window.OptionButton()->x(), 800 + growth);
  EXPECT_EQ(window.List().geometry(), QRect(20, 52, 880 + growth, 138));
  EXPECT_EQ(window.List().columnWidth(kColumnVersion),
            kDeviceColumnWidths[kColumnVersion] + growth);
}

TEST_F(DesktopTest, MainWindowLayoutFollowsTheOuterWidthTheWindowManagerReports) {
  EXPECT_EQ(XOuterSize(window.get()), QSize(925, 239));
  EXPECT_EQ(window->OptionButton()->x(), 800);
  EXPECT_EQ(window->List().width(), 880);
  for (const int outerWidth : {1025, 960, 925}) {
    SCOPED_TRACE(outerWidth);
    const QMargins frame = *ReportedFrame(*window);
    RunXTool({"xdotool", "windowsize", "--sync", std::to_string(window->winId()),
              std::to_string(outerWidth - frame.left() - frame.right()),
              std::to_string(window->height())});
    ASSERT_TRUE(QTest::qWaitFor(
        [this, outerWidth] { return XOuterSize(window.get()).width() == outerWidth; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(XOuterSize(window.get()).height(), 239);
    ExpectLaidOutFor(*window);
  }
}

// Outer sizes as the window manager frames them.
TEST_F(DesktopTest, WindowsHaveTheirOuterSizesWithTheReportedFrame) {
  CheckEachWindow([](QWidget* shown, QSize outer) { EXPECT_EQ(XOuterSize(shown), outer); });
}

// What the window manager is told about a window's boxes and borders, and what openbox makes of
// it. Openbox keeps a minimise box on every window and a close box on every captioned one
// whatever the Motif hints say; it takes sizing and, from there, maximising from them and from
// the size hints.
void ExpectBoxes(QWidget* window, WindowBoxes boxes) {
  constexpr unsigned kResize = 1u << 1, kMove = 1u << 2, kMinimize = 1u << 3, kMaximize = 1u << 4,
                     kClose = 1u << 5;
  const std::string motif = XProperty(window->winId(), "_MOTIF_WM_HINTS");
  unsigned flags = 0, functions = 0, decorations = 0;
  ASSERT_EQ(std::sscanf(motif.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %x, %x, %x", &flags,
                        &functions, &decorations),
            3)
      << motif;
  EXPECT_EQ(flags & 3u, 3u) << "functions and decorations both given: " << motif;
  const bool main = boxes == WindowBoxes::kMainWindow;
  const bool closes = boxes != WindowBoxes::kProgress;
  EXPECT_EQ(functions, (main ? kResize : 0u) | kMove | (closes ? kClose : 0u)) << motif;
  EXPECT_EQ(decorations & (kMinimize << 2), 0u) << "minimise box: " << motif;
  EXPECT_EQ(decorations & (kMaximize << 2), 0u) << "maximise box: " << motif;
  EXPECT_EQ((decorations & (1u << 2)) != 0, main) << "sizing border: " << motif;
  EXPECT_EQ((decorations & (1u << 4)) != 0, closes) << "window menu: " << motif;

  const std::string type = XProperty(window->winId(), "_NET_WM_WINDOW_TYPE");
  EXPECT_NE(type.find(main ? "_NET_WM_WINDOW_TYPE_NORMAL" : "_NET_WM_WINDOW_TYPE_DIALOG"),
            std::string::npos)
      << type;

  const std::string actions = XProperty(window->winId(), "_NET_WM_ALLOWED_ACTIONS");
  const auto has = [&actions](const char* action) {
    return actions.find(action) != std::string::npos;
  };
  EXPECT_TRUE(has("_NET_WM_ACTION_MOVE")) << actions;
  EXPECT_EQ(has("_NET_WM_ACTION_RESIZE"), main) << actions;
  if (!main) {
    EXPECT_FALSE(has("_NET_WM_ACTION_MAXIMIZE_HORZ")) << actions;
  }
  EXPECT_NE(XProperty(window->winId(), "_NET_WM_ICON").find("Icon ("), std::string::npos)
      << "no icon";
}

// Opens a modal window of this type with `open` and checks its frame and boxes before closing it.
template <typename Window>
void ExpectModalBoxes(const char* what, WindowBoxes boxes, const std::function<void()>& open) {
  SCOPED_TRACE(what);
  bool opened = false;
  OnNextModalOf<Window>([&](Window* modal) {
    opened = true;
    EXPECT_TRUE(Framed(modal));
    ExpectBoxes(modal, boxes);
    modal->reject();
  });
  open();
  EXPECT_TRUE(opened);
}

TEST_F(DesktopTest, EachWindowHasTheBoxesAndBordersOfItsKind) {
  {
    SCOPED_TRACE("main window");
    ExpectBoxes(window.get(), WindowBoxes::kMainWindow);
  }
  Search();
  {
    SCOPED_TRACE("setting dialog");
    const auto dialog = OpenSetting(kEuropeRow);
    ExpectBoxes(dialog.get(), WindowBoxes::kDialog);
    dialog->reject();
  }
  window->List().SelectOnly(kEuropeRow);
  window->UpdateSelection();
  ExpectModalBoxes<OptionDialog>("option dialog", WindowBoxes::kDialog, [&] {
    QTest::mouseClick(window->OptionButton(), Qt::LeftButton);
  });
  // Without an owner, as at start-up: the icon is the application's.
  ExpectModalBoxes<MessageBox>("message box", WindowBoxes::kDialog, [] {
    ShowMsgBox(QStringLiteral("A message"), nullptr, kMsgInformation);
  });
  ExpectModalBoxes<SearchProgressDialog>("search progress", WindowBoxes::kProgress, [&] {
    QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
  });
}

// Every caption of a control and every cell of the list shows whole.
void ExpectNoTextCut(QWidget* window) {
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!control->isVisibleTo(window)) {
      continue;
    }
    const auto* label = qobject_cast<QLabel*>(control);
    const auto* button = qobject_cast<QAbstractButton*>(control);
    const QString text = label != nullptr ? label->text() : button != nullptr ? button->text() : "";
    // The dots between the octet edits are narrower than the advance of their glyph by design.
    if (!text.isEmpty() && text != QStringLiteral(".")) {
      EXPECT_LE(control->sizeHint().width(), control->width()) << text.toStdString();
    }
  }
  for (auto* list : window->findChildren<DeviceListWidget*>()) {
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < list->columnCount(); ++column) {
      if (list->columnWidth(column) == 0) {
        continue;  // a column kept out of sight
      }
      // The cell's text, its margins and the grid line.
      const int room = list->columnWidth(column) -
                       2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
      for (int row = 0; row < list->RowCount(); ++row) {
        const QString cell = QString::fromStdWString(list->CellText(row, column));
        EXPECT_LE(metrics.horizontalAdvance(cell), room) << cell.toStdString();
      }
      const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
      const QHeaderView* header = list->horizontalHeader();
      EXPECT_LE(header->fontMetrics().horizontalAdvance(title) +
                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin),
                header->sectionSize(column))
          << title.toStdString();
    }
  }
}

// At the desktop scale the environment gives (QT_SCALE_FACTOR; the tests run at 1, 1.5 and 2)
// each window keeps its proportions and shows its texts whole.
TEST_F(DesktopTest, WindowsKeepTheirProportionsAndWholeTextsAtTheDesktopScale) {
  const double scale = window->devicePixelRatioF();
  const auto expectOuter = [scale](QWidget* shown, QSize outer) {
    // The frame is the window manager's, in whole device pixels; the client area is in
    // scaled pixels, so the outer size may miss by part of one.
    const QSize device = XOuterSize(shown);
    EXPECT_NEAR(device.width(), outer.width() * scale, scale) << "scale " << scale;
    EXPECT_NEAR(device.height(), outer.height() * scale, scale) << "scale " << scale;
  };
  CheckEachWindow([&expectOuter](QWidget* shown, QSize outer) {
    expectOuter(shown, outer);
    ExpectNoTextCut(shown);
  });
  OnNextModalOf<MessageBox>([&](MessageBox* box) {
    EXPECT_TRUE(Framed(box));
    ExpectNoTextCut(box);
    box->accept();
  });
  ShowMsgBox(kSharedIpMessage, window.get(), kMsgFailure);
}

// The tool itself, as the operator starts it on this desktop (DISPLAY and the test program's
// private runtime folder, so its lock and socket meet no other copy). `display` false starts it
// with no display at all.
class ToolOnTheDesktop {
 public:
  // Loopback only: the tool's endpoint never leaves this machine.
  explicit ToolOnTheDesktop(bool display = true)
      : program_(
            {KZD_GUI_EXE,
             {"--interface", "lo"},
             nullptr,
             display ? std::vector<std::string>{}
                     : std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}}) {
  }

  test::StartedProgram& Program() { return program_; }

  // The X window the tool shows, once it is mapped; 0 when none comes.
  unsigned long Window() {
    unsigned long window = 0;
    (void)QTest::qWaitFor(
        [&] {
          const std::string found = RunXTool(
              {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program_.Pid())});
          window = std::strtoul(found.c_str(), nullptr, 10);
          return window != 0;
        },
        20000);
    return window;
  }

 private:
  test::StartedProgram program_;
};

unsigned long ActiveWindow() {
  return std::strtoul(RunXTool({"xdotool", "getactivewindow"}).c_str(), nullptr, 10);
}

// The window the manager stacks above all others.
unsigned long TopWindow() {
  const std::string stacking = RunXTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  const auto last = stacking.rfind("0x");
  return last == std::string::npos ? 0 : std::strtoul(stacking.c_str() + last, nullptr, 16);
}

bool Minimised(unsigned long window) {
  return XProperty(window, "WM_STATE").find("Iconic") != std::string::npos;
}

// A second start of the tool brings the running one's window to the front, from under another
// window or out of the taskbar, and ends at once without a window of its own.
TEST(DesktopRaiseTest, ASecondStartBringsTheRunningWindowToTheFront) {
  if (!test::Desktop().Problem().empty()) {
    GTEST_SKIP() << "no X desktop for this test: " << test::Desktop().Problem();
  }
  ToolOnTheDesktop running;
  const unsigned long window = running.Window();
  ASSERT_NE(window, 0u) << running.Program().Result().err;
  ASSERT_TRUE(QTest::qWaitFor([window] { return ActiveWindow() == window; }, 10000))
      << test::Desktop().ManagerState();

  QWidget cover;
  const struct {
    const char* what;
    std::function<::testing::AssertionResult()> hide;
  } cases[] = {
      {"minimised",
       [window] {
         RunXTool({"xdotool", "windowminimize", "--sync", std::to_string(window)});
         return QTest::qWaitFor([window] { return Minimised(window); }, 5000)
                    ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << "not minimised";
       }},
      {"under another window",
       [&cover] {
         // As large as the screen and active, as another program's window would be.
         cover.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
         cover.show();
         return Framed(&cover);
       }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.hide()) << c.what;
    ASSERT_NE(ActiveWindow(), window) << c.what;

    // Started as from a terminal: it needs no display, as it never opens one.
    ToolOnTheDesktop second(/*display=*/false);
    ASSERT_TRUE(second.Program().WaitFor(5)) << c.what;
    const test::ProgramResult ended = second.Program().Result();
    EXPECT_EQ(ended.signal, 0) << c.what;
    EXPECT_EQ(ended.exitCode, 0) << c.what;
    EXPECT_EQ(ended.err, "") << c.what;

    EXPECT_TRUE(QTest::qWaitFor([window] { return ActiveWindow() == window; }, 10000))
        << c.what << ": active " << ActiveWindow() << ", tool's " << window << "; "
        << test::Desktop().ManagerState();
    EXPECT_FALSE(Minimised(window)) << c.what;
    EXPECT_EQ(TopWindow(), window) << c.what;
    EXPECT_TRUE(running.Program().Running()) << c.what;
  }
}

}  // namespace
}  // namespace kzd

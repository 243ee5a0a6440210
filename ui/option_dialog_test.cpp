/*
 * Drives OptionDialog from a real main window against simulated units. A test selects a row and
 * presses "Option"; that press returns only when the dialog has closed or was refused, so the test
 * acts from a callback armed beforehand or from a timer. Requests go from the window's link
 * through HeldReplies and UnicastLossSegment to the simulated segment, whose sendCount shows how
 * many got there. Holding the replies keeps an operation or the opening check waiting while a test
 * interferes. The placement rule is checked by numbers alone, without a window.
 */
#include "option_dialog.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <optional>

#include "held_replies.h"
#include "main_window.h"
#include "main_window_steps.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_operations.h"
#include "search_progress_dialog.h"
#include "simulated_segment.h"
#include "table_host_network.h"
#include "unit_file.h"
#include "value_names.h"

namespace kzd {
namespace {

using test::OnNextModal;

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const QString kUnreachableText = QString::fromWCharArray(kUnreachableUnitMessage);

// The simulated segment, except that unicast requests get lost once `unicastLost` is set: a
// unit the search found by broadcast that this PC cannot reach directly.
class UnicastLossSegment final : public FrameEndpoint {
 public:
  explicit UnicastLossSegment(sim::UnitSet units) : segment(std::move(units)) {}

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override {
    // The lost frame is reported like a sent one, as its length plus the checksum, so the caller
    // notices the loss only by the missing answer. The segment never sees it, and sendCount does
    // not rise.
    if (unicastLost && mode_ == kDestinationOneUnit) {
      return length + static_cast<int>(kChecksumSize);
    }
    return segment.SendFrame(frame, length);
  }
  int TakeFrame(std::uint8_t* target, long waitUs) override {
    return segment.TakeFrame(target, waitUs);
  }
  int ReadableDescriptor() const override { return segment.ReadableDescriptor(); }
  void FlushInput() override { segment.FlushInput(); }
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override {
    // SendFrame is not told where a frame goes, so the mode is kept here as well as passed on.
    mode_ = mode;
    return segment.SetDestination(mode, addressNetOrder);
  }

  test::SimulatedSegment segment;
  bool unicastLost = false;

 private:
  // Starting with the broadcast mode means nothing is lost before the link has chosen one unit.
  int mode_ = kDestinationEveryUnit;
};

sim::UnitList::value_type Unit(std::uint8_t macLast, const char* name, std::uint8_t powerSource,
                               std::optional<sim::SelfTestFault> selfTestFault = {}) {
  sim::UnitState state;
  state.mac = {0x00, 0x00, 0x5E, 0x00, 0x53, macLast};
  // Copies the name without its terminating zero; it must fit the state's name array, as nothing
  // here cuts it.
  std::memcpy(state.name.data(), name, std::strlen(name));
  state.ip = 0x0AFA4D00 | macLast;  // 10.250.77.x
  state.mask = 0xFFFFFF00;
  state.location = kLocationJapan;
  state.targetTx = 0x01;
  state.remoteCh = kRemoteCh14;
  state.powerSource = powerSource;
  sim::UnitFaults faults;
  // Left empty, no self test fails; otherwise the named command fails with the given error code.
  faults.failSelfTest = selfTestFault;
  return {state, faults};
}

// One unit per outcome: the two power sources the report can name, a power source of 3 that the
// opening check refuses, and a FlashROM test that fails with 0x0A.
sim::UnitSet OptionUnits() {
  return sim::UnitSet(
      {
          Unit(0x31, "AC unit", kPowerSourceAc),
          Unit(0x32, "PoE unit", kPowerSourcePoe),
          Unit(0x33, "Odd power", 3),
          Unit(0x34, "Flash fault", kPowerSourceAc, sim::SelfTestFault{kCommandFlashRomTest, 0x0A}),
      },
      1);
}

class OptionDialogTest : public ::testing::Test {
 protected:
  OptionDialogTest()
      : endpoint(OptionUnits()),
        hostNetwork("10.250.77.1", "255.255.255.0", kPcMac),
        held(endpoint),
        window(MainWindowLinks{&held, &hostNetwork, {}, {}, &held}) {}

  // The search has to come first, because it fills the list the tests pick their unit from. It
  // runs before a test sets unicastLost.
  void SetUp() override {
    window.move(40, 0);
    ASSERT_TRUE(test::ShownAndActive(window));
    ASSERT_TRUE(test::SearchedOnePass(window));
  }

  // Finds the row by name, so the order in which units answered does not matter, and clicks it as
  // an operator would. The enabled "Option" button proves that the selection arrived; a disabled
  // one would swallow the later press and no dialog would open.
  void SelectUnit(const std::wstring& name) {
    DeviceListWidget& list = window.List();
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.CellText(row, kColumnName) == name) {
        const QRect cell = list.visualRect(list.model()->index(row, kColumnName));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(window.OptionButton()->isEnabled());
        return;
      }
    }
    FAIL() << "no row for the unit";
  }

  // Presses "Option" and runs `act` on the option dialog, which the test then closes.
  void WithOptionDialog(const std::function<void(OptionDialog&)>& act) {
    bool opened = false;
    OnNextModal([&](QWidget* modal) {
      auto* option = qobject_cast<OptionDialog*>(modal);
      ASSERT_NE(option, nullptr) << modal->windowTitle().toStdString();
      opened = true;
      act(*option);
      // Ends the dialog's modal loop so that the press below returns. If an operation were still
      // running, the dialog would only note the request and close at its end.
      option->close();
    });
    QTest::mouseClick(window.OptionButton(), Qt::LeftButton);
    EXPECT_TRUE(opened);
  }

  // The order of these members matters: the window holds pointers to held and hostNetwork, and
  // held wraps endpoint, so the window must be built last and destroyed first.
  UnicastLossSegment endpoint;
  test::TableHostNetwork hostNetwork;
  // Holds the link's replies back while a test acts during a wait.
  test::HeldReplies held;
  MainWindow window;
};

TEST_F(OptionDialogTest, OpensOverTheMainWindowWithTheRowsValues) {
  SelectUnit(L"PoE unit");
  WithOptionDialog([&](OptionDialog& option) {
    EXPECT_EQ(option.windowTitle(), QStringLiteral("Option - [PoE unit]"));
    EXPECT_EQ(option.pos(), OptionDialogPosition(window.frameGeometry()));
    EXPECT_TRUE(option.ReportBox()->isReadOnly());
    EXPECT_EQ(option.ReportBox()->geometry(), QRect(20, 222, 312, 118));
    EXPECT_EQ(option.LedButton()->geometry(), QRect(130, 157, 100, 26));
    EXPECT_EQ(option.SelfCheckButton()->geometry(), QRect(130, 189, 100, 26));
    // The separators run from x = 26 to 300 and so cross x = 100. The report frame's left column
    // (19) and bottom row (221 + 120 - 1 = 340) lie just outside the report box, which starts at x
    // = 20 and ends at y = 339.
    const QImage shot = option.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 150), QColor(66, 66, 66));
    EXPECT_EQ(shot.pixelColor(100, 151), QColor(22, 22, 22));
    EXPECT_EQ(shot.pixelColor(19, 300), QColor(22, 22, 22));   // report frame, left
    EXPECT_EQ(shot.pixelColor(100, 340), QColor(22, 22, 22));  // report frame, bottom
    // Only "Power LED Blink" and "Self Check" are drawn bold.
    int titles = 0;
    for (const QLabel* label : option.findChildren<QLabel*>()) {
      titles += label->font().bold() ? 1 : 0;
    }
    EXPECT_EQ(titles, 2);
  });
}

TEST_F(OptionDialogTest, SelfCheckReportShowsWholeInTheBox) {
  struct Case {
    const wchar_t* unit;
    const wchar_t* report;
  };
  // A failed test does not stop the self check: after the NG line the RM module test and the power
  // source still follow.
  const Case cases[] = {
      {L"PoE unit",
       L"Self Check Start!\r\nEEPROM test ... OK!\r\nFlashROM test ... OK!\r\n"
       L"RM module test ... OK!\r\nPower Source is PoE!\r\nSelf Check Complete!\r\n"},
      {L"Flash fault",
       L"Self Check Start!\r\nEEPROM test ... OK!\r\nFlashROM test ... NG!(ErrCode 0x0A)\r\n"
       L"RM module test ... OK!\r\nPower Source is AC!\r\nSelf Check Complete!\r\n"},
  };
  for (const Case& c : cases) {
    SelectUnit(c.unit);
    WithOptionDialog([&](OptionDialog& option) {
      EXPECT_TRUE(option.Report().empty());
      QTest::mouseClick(option.SelfCheckButton(), Qt::LeftButton);
      // Nothing waits here: with no replies held back, the whole report is there when the click
      // returns.
      EXPECT_EQ(option.Report(), c.report);
      // Report() keeps "\r\n", while the text box holds bare line feeds, so the expected text is
      // converted the same way.
      QString shown = QString::fromWCharArray(c.report);
      shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      EXPECT_EQ(option.ReportBox()->toPlainText().toStdWString(), shown.toStdWString());
    });
    // The closed dialog had taken the activation; the main window gets it back before the next row
    // is selected.
    window.activateWindow();
  }
}

// A blink or self check runs to its end: while it waits for a reply a second Start is not
// taken, Esc and the close box take effect once it has ended, and the report always shows.
TEST_F(OptionDialogTest, AnOperationRunsToItsEndWhateverComesMeanwhile) {
  enum class Act { kStartAgain, kEscape, kCloseBox };
  const struct {
    const char* what;
    bool selfCheck;
    Act act;
  } cases[] = {
      {"blink, Start again", false, Act::kStartAgain},
      {"blink, Esc", false, Act::kEscape},
      {"blink, close box", false, Act::kCloseBox},
      {"self check, Start again", true, Act::kStartAgain},
      {"self check, Esc", true, Act::kEscape},
      {"self check, close box", true, Act::kCloseBox},
  };
  const std::wstring report =
      L"Self Check Start!\r\nEEPROM test ... OK!\r\nFlashROM test ... OK!\r\n"
      L"RM module test ... OK!\r\nPower Source is PoE!\r\nSelf Check Complete!\r\n";
  SelectUnit(L"PoE unit");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WithOptionDialog([&](OptionDialog& option) {
      option.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&option));
      // The count runs on over the cases, so each is measured from its own start.
      const int sends = endpoint.segment.sendCount;
      // Must come before the click, or the replies could end the operation before the test has
      // done anything.
      held.Hold();
      QTest::mouseClick(c.selfCheck ? option.SelfCheckButton() : option.LedButton(),
                        Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([this] { return held.Keeping(); }));
      EXPECT_FALSE(option.LedButton()->isEnabled());
      EXPECT_FALSE(option.SelfCheckButton()->isEnabled());
      switch (c.act) {
        case Act::kStartAgain:
          // Qt already drops clicks on a disabled button, so the two direct calls after them test
          // the dialog's own check for a running operation.
          QTest::mouseClick(option.LedButton(), Qt::LeftButton);
          QTest::mouseClick(option.SelfCheckButton(), Qt::LeftButton);
          option.BlinkPowerLed();
          option.RunSelfCheck();
          break;
        case Act::kEscape:
          QTest::keyClick(&option, Qt::Key_Escape);
          break;
        case Act::kCloseBox:
          option.close();
          break;
      }
      // Gives the event loop time to carry out anything that was wrongly accepted, so that the
      // next two checks could see it.
      QTest::qWait(50);
      EXPECT_TRUE(option.isVisible());
      EXPECT_EQ(endpoint.segment.sendCount, sends + 1);  // the first request alone

      held.Release();
      // An enabled button means the operation has ended. The report is set before that, and a
      // noted close request is carried out in the same call, so the checks below see the final
      // state.
      ASSERT_TRUE(QTest::qWaitFor([&option] { return option.LedButton()->isEnabled(); }, 5000));
      // Blink: one request. Self check: the three tests and the power source, once.
      EXPECT_EQ(endpoint.segment.sendCount, sends + (c.selfCheck ? 4 : 1));
      EXPECT_EQ(option.Report(), c.selfCheck ? report : L"");
      // The box has one character less per line, as each of the report's six lines loses its "\r".
      EXPECT_EQ(option.ReportBox()->toPlainText().size(),
                c.selfCheck ? static_cast<qsizetype>(report.size() - 6) : 0);
      // After Esc or the close box the dialog has closed by itself; after a second Start it stays
      // open until WithOptionDialog closes it.
      EXPECT_EQ(option.isVisible(), c.act == Act::kStartAgain);
    });
    window.activateWindow();
  }
}

// The main window asked to close while the option dialog checks its unit: it closes once the
// check has ended, and neither the dialog nor a message opens over it.
TEST_F(OptionDialogTest, ClosingTheMainWindowDuringTheOpeningCheckWaitsForIt) {
  SelectUnit(L"PoE unit");
  // Closing the main window would otherwise quit the application and end the event loops this test
  // still needs.
  QApplication::setQuitOnLastWindowClosed(false);
  held.Hold();
  // Stays empty if the timer never got to close the window, so the comparison with true below
  // fails in that case too.
  std::optional<bool> visibleAfterClose;
  // The press on "Option" blocks during the opening check, so the close has to come from a timer.
  // The check's loop holds back user input but still runs timers.
  auto* during = new QTimer(&window);
  during->setInterval(5);
  QObject::connect(during, &QTimer::timeout, [&] {
    // Until a reply is held back the check is not yet waiting, and closing now would test
    // something else.
    if (!held.Keeping()) {
      return;
    }
    during->stop();
    window.close();
    // Read before the replies are released: the window must still be open while the check waits.
    visibleAfterClose = window.isVisible();
    held.Release();
  });
  during->start();
  // Any modal window that appears fails the test and is closed at once, so that it cannot block
  // the press below.
  test::OnModalWhere([](QWidget*) { return true; },
                     [](QWidget* modal) {
                       ADD_FAILURE() << "opened: " << modal->windowTitle().toStdString();
                       modal->close();
                     },
                     1500, test::Watch::kGuard);
  QTest::mouseClick(window.OptionButton(), Qt::LeftButton);
  EXPECT_EQ(visibleAfterClose, true);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(window.findChildren<OptionDialog*>().isEmpty());
  // Outlasts the guard's 1500, so a dialog or message that opens late is still caught, and the
  // guard does not reach into the next test.
  QTest::qWait(1600);
  QApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(OptionDialogTest, UnreachableUnitsAreRefusedWithTheMessage) {
  struct Case {
    const wchar_t* unit;
    bool unicastLost;
  };
  // A unit that does not answer its own address, and one whose power source reads 3.
  for (const Case& c : {Case{L"AC unit", true}, Case{L"Odd power", false}}) {
    SelectUnit(c.unit);
    // Set only now, after the broadcast search has found the unit.
    endpoint.unicastLost = c.unicastLost;
    bool refused = false;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<MessageBox*>(modal);
      ASSERT_NE(box, nullptr) << modal->windowTitle().toStdString();
      refused = true;
      EXPECT_EQ(box->TextStatic()->text(), kUnreachableText);
      EXPECT_FALSE(box->Picture().isNull());  // kind 16
      // Only the message, over the main window: the option dialog never showed.
      EXPECT_EQ(box->parentWidget(), &window);
      // Closing the message lets the opening check return false, and with it the press on
      // "Option".
      QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(window.OptionButton(), Qt::LeftButton);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(window.findChildren<OptionDialog*>().isEmpty());
    // The next case shares this endpoint; with unicast still lost, "Odd power" would be refused
    // for the missing answer and not for its power source.
    endpoint.unicastLost = false;
    window.activateWindow();
  }
}

TEST_F(OptionDialogTest, KeysMoveBetweenTheStartButtonsAndEnterPressesNothing) {
  SelectUnit(L"PoE unit");
  WithOptionDialog([&](OptionDialog& option) {
    option.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&option));
    const int sendsBefore = endpoint.segment.sendCount;
    // The dialog opens with the focus on itself and on neither button, so the test has to place
    // it.
    option.SelfCheckButton()->setFocus();
    QTest::keyClick(option.SelfCheckButton(), Qt::Key_Return);
    QTest::keyClick(option.SelfCheckButton(), Qt::Key_Enter);
    // Both Enter keys are swallowed before the focused button sees them, so no request goes out
    // and the report stays empty.
    EXPECT_EQ(endpoint.segment.sendCount, sendsBefore);
    EXPECT_TRUE(option.Report().empty());

    QTest::keyClick(option.SelfCheckButton(), Qt::Key_Up);
    EXPECT_EQ(option.focusWidget(), option.LedButton());
    QTest::keyClick(option.LedButton(), Qt::Key_Down);
    EXPECT_EQ(option.focusWidget(), option.SelfCheckButton());

    // Esc is not filtered, and with no operation running it closes the dialog at once.
    QTest::keyClick(option.SelfCheckButton(), Qt::Key_Escape);
    EXPECT_FALSE(option.isVisible());
  });
}

TEST_F(OptionDialogTest, NoSelectedRowOpensNothingAndSendsNothing) {
  const int sendsBefore = endpoint.segment.sendCount;
  // Built directly on the window's link and list. With no row selected exec() returns before the
  // reachability request, so no modal window opens and no callback is needed.
  OptionDialog option(&window, window.Comm(), window.List());
  EXPECT_EQ(option.exec(), QDialog::Rejected);
  EXPECT_EQ(endpoint.segment.sendCount, sendsBefore);
}

TEST(OptionDialogPlacementTest, CentresOverTheMainWindowAndPullsUpNearTheTop) {
  struct Case {
    QRect mainWindow;
    QPoint expected;
  };
  // The dialog is 389 high, so a 239 high window leaves -150 to spare, half of it -75. From top 0
  // the sum is negative and the top becomes 75: 75 + (239 - 75 - 389) / 2 = 75 - 112 = -37, the
  // division rounding toward zero. From top 300 it is simply 300 - 75 = 225. Across, (925 - 357) /
  // 2 = 284.
  const Case cases[] = {
      {{0, 0, 925, 239}, {284, -37}},      // top of the screen
      {{100, 300, 925, 239}, {384, 225}},  // plain centring
      {{0, 80, 925, 239}, {284, 5}},       // 80 - 75 is not negative: centred
      {{0, 70, 925, 239}, {284, -2}},      // 70 - 75 is: top replaced by 75
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OptionDialogPosition(c.mainWindow), c.expected) << c.mainWindow.top();
  }
}

}  // namespace
}  // namespace kzd

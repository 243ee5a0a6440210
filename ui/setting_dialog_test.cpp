#include "setting_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmapCache>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include "echo_reply_match.h"
#include "form_messages.h"
#include "held_probe.h"
#include "held_replies.h"
#include "journal.h"
#include "main_window.h"
#include "main_window_steps.h"
#include "message_box.h"
#include "modal_watch.h"
#include "process_footprint.h"
#include "search_progress_dialog.h"
#include "setting_progress_dialog.h"
#include "setting_tool_app.h"
#include "simulated_segment.h"
#include "skin_manager.h"
#include "table_host_network.h"
#include "window_frame.h"

namespace kzd {
namespace {

using test::HeldProbe;
using test::OnModalWhere;
using test::OnNextModalOf;

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// Rows of test::FourKindsOfUnits after a search, in answer order.
constexpr int kEuropeRow = 0;
constexpr int kOlderJapanRow = 1;
constexpr int kUnknownRow = 2;

class SettingDialogTest : public ::testing::Test {
 protected:
  SettingDialogTest()
      : segment(test::FourKindsOfUnits()),
        hostNetwork("10.250.77.1", "255.255.255.0", kPcMac),
        held(segment),
        journalPath(FreshJournalPath()),
        window(MainWindowLinks{&held,
                               &hostNetwork,
                               {},
                               [this](std::uint32_t, std::function<void(int)> answer) {
                                 ++probes;
                                 answer(1);
                               },
                               &held,
                               journalPath}) {}

  static std::string FreshJournalPath() {
    const std::string path =
        testing::TempDir() + "setting-dialog-journal-" + std::to_string(getpid()) + ".jsonl";
    std::remove(path.c_str());
    return path;
  }

  void SetUp() override {
    ASSERT_TRUE(test::ShownAndActive(window));
    ASSERT_TRUE(test::SearchedOnePass(window));
    ASSERT_EQ(window.List().CellText(kUnknownRow, kColumnTargetTx), L"Unknown");
  }

  // A setting dialog on `row`, shown without its own event loop.
  std::unique_ptr<SettingDialog> OpenOn(int row, AddressProbe probe = {}) {
    window.List().selectRow(row);
    if (!probe) {
      probe = [this](std::uint32_t, std::function<void(int)> answer) {
        ++probes;
        answer(1);
      };
    }
    auto dialog =
        std::make_unique<SettingDialog>(&window, window.Comm(), window.List(), std::move(probe));
    dialog->show();
    // The main window's own activation may still be on its way; let it land first.
    QTest::qWait(50);
    dialog->activateWindow();
    EXPECT_TRUE(
        QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == dialog.get(); }));
    return dialog;
  }

  // Fails the test when any modal box opens within `ms`.
  void ExpectNoModal(int ms) {
    OnModalWhere([](QWidget* modal) { return qobject_cast<MessageBox*>(modal) != nullptr; },
                 [](QWidget* modal) {
                   ADD_FAILURE() << "unexpected message " << modal->windowTitle().toStdString();
                   modal->close();
                 },
                 ms, test::Watch::kGuard);
  }

  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
  // Holds the link's replies back while a test acts during a wait.
  test::HeldReplies held;
  std::string journalPath;
  MainWindow window;
  int probes = 0;
};

std::vector<bool> Visible(const SettingDialog& dialog) {
  std::vector<bool> shown;
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    shown.push_back(dialog.TargetTxBox(box)->isVisibleTo(&dialog));
  }
  return shown;
}

std::vector<bool> Checked(const SettingDialog& dialog) {
  std::vector<bool> checked;
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    checked.push_back(dialog.TargetTxBox(box)->isChecked());
  }
  return checked;
}

TEST_F(SettingDialogTest, NewerEuropeUnitShowsItsBandsChannelsAndPlace) {
  const auto dialog = OpenOn(kEuropeRow);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Setting - [Hall A]"));
  EXPECT_EQ(dialog->size(), ClientSize({318, 495}, kDialogFrame));
  const QRect area = window.frameGeometry();
  EXPECT_EQ(dialog->frameGeometry().topLeft(),
            QPoint(area.left() + (area.width() - 318) / 2, area.top() + (area.height() - 495) / 2));

  EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("Hall A"));
  const std::array<const char*, 8> octets = {"10", "250", "77", "11", "255", "255", "255", "0"};
  for (int octet = 0; octet < kOctetEditCount; ++octet) {
    EXPECT_EQ(dialog->OctetEdit(octet)->text(), QString::fromLatin1(octets[octet])) << octet;
  }
  EXPECT_EQ(dialog->OctetEdit(2)->geometry(), QRect(204, 74, 40, 26));
  EXPECT_EQ(dialog->OctetEdit(7)->geometry(), QRect(253, 108, 40, 26));

  EXPECT_EQ(dialog->LocationCombo()->count(), 5);
  EXPECT_EQ(dialog->LocationCombo()->currentText(), QStringLiteral("Europe"));
  EXPECT_TRUE(dialog->LocationCombo()->isEnabled());
  EXPECT_TRUE(dialog->TargetTxLabel()->isVisible());
  EXPECT_TRUE(dialog->RemoteChLabel()->isVisible());
  EXPECT_EQ(Visible(*dialog), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(Checked(*dialog), (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(dialog->TargetTxBox(3)->text(), QStringLiteral("CE6267"));
  EXPECT_EQ(dialog->TargetTxBox(3)->geometry(), QRect(166, 250, 120, 18));
  EXPECT_TRUE(dialog->CustomBox()->isVisible());
  EXPECT_FALSE(dialog->CustomBox()->isChecked());
  EXPECT_TRUE(dialog->ChannelBox(0)->isChecked());
  EXPECT_FALSE(dialog->ChannelBox(0)->isEnabled());
  EXPECT_TRUE(dialog->OkButton()->isEnabled());

  // The operator's clicks go through the form's rules and back into the widgets.
  QTest::mouseClick(dialog->CustomBox(), Qt::LeftButton);
  EXPECT_TRUE(dialog->CustomBox()->isChecked());
  EXPECT_TRUE(dialog->ChannelBox(1)->isEnabled());
  QTest::mouseClick(dialog->ChannelBox(0), Qt::LeftButton);
  EXPECT_FALSE(dialog->ChannelBox(0)->isChecked());
  EXPECT_FALSE(dialog->OkButton()->isEnabled());

  // Titles and grooves on the panel.
  const QImage image = dialog->grab().toImage();
  EXPECT_EQ(image.pixelColor(200, 24), QColor(0x42, 0x42, 0x42));
  EXPECT_EQ(image.pixelColor(200, 154), QColor(0x16, 0x16, 0x16));
  bool titleDrawn = false;
  for (int x = 12; x < 100 && !titleDrawn; ++x) {
    for (int y = 16; y < 30 && !titleDrawn; ++y) {
      titleDrawn = image.pixelColor(x, y) == QColor(0x96, 0x96, 0x96);
    }
  }
  EXPECT_TRUE(titleDrawn);
}

// An older unit holds one band, by its code: band 6 is the fourth Japanese box.
// A day of settings opens hundreds of dialogs under the skin: each one closed must leave
// nothing behind, with Qt's picture cache as the tool sets it. What stays after the first few
// is growth.
TEST_F(SettingDialogTest, DialogsOpenedAndClosedUnderTheSkinLeaveNothingBehind) {
  SkinManager& skin = SkinManager::Instance();
  const int applyOptions = skin.ApplyOptions();
  skin.SetApplyOptions(kSkinApplyOptions);
  ASSERT_TRUE(skin.LoadSkin(QStringLiteral("Styles/ProSkin"), QStringLiteral("ProSkin.ini")));
  ASSERT_FALSE(qApp->styleSheet().isEmpty());
  const int cacheLimit = QPixmapCache::cacheLimit();
  QPixmapCache::setCacheLimit(kPictureCacheKb);
  const auto openAndClose = [this](int times) {
    for (int i = 0; i < times; ++i) {
      auto dialog = OpenOn(kEuropeRow);
      dialog->grab();
      dialog->reject();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  openAndClose(5);
  const std::size_t before = HeapBytesInUse();
  constexpr int kDialogs = 40;
  openAndClose(kDialogs);
  const std::size_t after = HeapBytesInUse();
  QPixmapCache::setCacheLimit(cacheLimit);
  skin.LoadSkin({}, {});
  skin.SetApplyOptions(applyOptions);
  // A combo box's popup left behind in the style's cache is about a kilobyte a dialog, the
  // picture cache's pieces about 33 kB until its limit.
  const long perDialog = (static_cast<long>(after) - static_cast<long>(before)) / kDialogs;
  std::printf("heap in use: %zu then %zu bytes, %ld a dialog\n", before, after, perDialog);
  EXPECT_LT(perDialog, 200);
}

TEST_F(SettingDialogTest, OlderJapanUnitChecksOnlyTheBoxOfItsBandCode) {
  const auto dialog = OpenOn(kOlderJapanRow);
  EXPECT_EQ(dialog->LocationCombo()->currentText(), QStringLiteral("Japan"));
  EXPECT_EQ(Visible(*dialog), std::vector<bool>(kTargetTxBoxCount, true));
  EXPECT_EQ(Checked(*dialog), (std::vector<bool>{false, false, false, true, false}));
  EXPECT_EQ(dialog->TargetTxBox(3)->text(), QStringLiteral("JAB/JB"));
  EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

// Older firmware takes one Target TX: ticking a second box unticks the first and warns, until
// the operator ticks "Don't ask me again"; from then on it unticks silently for the whole run.
TEST_F(SettingDialogTest, SecondTargetTxOnAnOlderUnitWarnsUntilTurnedOff) {
  const auto dialog = OpenOn(kOlderJapanRow);
  ASSERT_TRUE(showTargetTxWarning);
  QString warning;
  std::vector<bool> checkedUnderWarning;
  OnNextModalOf<DontAskAgainBox>([&](DontAskAgainBox* box) {
    warning = box->TextStatic()->text();
    checkedUnderWarning = Checked(*dialog);
    QTest::mouseClick(box->CheckBox(), Qt::LeftButton);
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(dialog->TargetTxBox(0), Qt::LeftButton);
  EXPECT_EQ(warning.toStdWString(), std::wstring(kTargetTxWarningText));
  // The earlier box shows unticked already while the warning is open.
  EXPECT_EQ(checkedUnderWarning, (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(Checked(*dialog), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_FALSE(showTargetTxWarning);

  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  ExpectNoModal(300);
  QTest::mouseClick(dialog->TargetTxBox(2), Qt::LeftButton);
  EXPECT_EQ(Checked(*dialog), (std::vector<bool>{false, false, true, false, false}));
  QTest::qWait(350);
  showTargetTxWarning = true;
}

// OK shows disabled from the moment the address probe starts, also under the message that
// the address is in use.
TEST_F(SettingDialogTest, OkShowsDisabledWhileTheProbeRunsAndUnderItsMessage) {
  SettingDialog* shown = nullptr;
  std::optional<bool> okAtProbe;
  const auto dialog = OpenOn(kEuropeRow, [&](std::uint32_t, std::function<void(int)> answer) {
    okAtProbe = shown->OkButton()->isEnabled();
    answer(0);  // in use
  });
  shown = dialog.get();
  QLineEdit* octet = dialog->OctetEdit(3);
  octet->setFocus();
  octet->selectAll();
  QTest::keyClicks(octet, QStringLiteral("200"));
  std::optional<bool> okUnderMessage;
  OnNextModalOf<MessageBox>([&](MessageBox* box) {
    okUnderMessage = dialog->OkButton()->isEnabled();
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  ASSERT_TRUE(okAtProbe.has_value());
  EXPECT_FALSE(*okAtProbe);
  ASSERT_TRUE(okUnderMessage.has_value());
  EXPECT_FALSE(*okUnderMessage);
}

// What a setting writes into the Europe unit (Hall A), besides its address.
auto RadioPlanAndName(const sim::UnitState& unit) {
  // The name as it reads: a setting pads it with blanks where the unit had NULs.
  std::string name(unit.name.begin(), unit.name.end());
  name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
  return std::make_tuple(name, unit.mask, unit.location, unit.targetTx, unit.bandCode,
                         unit.remoteCh, unit.customCh);
}

// Types the new last octet and presses Enter in it, as an operator does: the probe starts and
// is held. The edit keeps the focus.
void CommitNewLastOctet(SettingDialog& dialog, HeldProbe& probe, const QString& octet) {
  QLineEdit* edit = dialog.OctetEdit(3);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, octet);
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(probe.answer) << "no probe started";
}

// While the probe runs every input that could change the values shows that it takes none,
// and the answer leads to the checked values.
void ExpectLockedForTheProbe(const SettingDialog& dialog) {
  for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
    EXPECT_TRUE(edit->isReadOnly()) << edit->accessibleName().toStdString();
  }
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
    EXPECT_FALSE(box->isEnabled()) << box->accessibleName().toStdString();
  }
  EXPECT_FALSE(dialog.LocationCombo()->isEnabled());
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_TRUE(dialog.CancelButton()->isEnabled());
  EXPECT_EQ(dialog.cursor().shape(), Qt::BusyCursor);
}

// Whatever the operator does while the probe of the new address runs reaches no unit: the
// unit gets exactly what was checked at OK, and no message box opens over the wait.
TEST_F(SettingDialogTest, InputDuringTheProbeChangesNothingThatIsWritten) {
  const struct {
    const char* what;
    std::function<void(SettingDialog&)> act;
  } cases[] = {
      {"an octet typed into the same edit",
       [](SettingDialog& d) { QTest::keyClicks(d.OctetEdit(3), QStringLiteral("12")); }},
      {"the octet emptied and left",
       [](SettingDialog& d) {
         for (int i = 0; i < 3; ++i) {
           QTest::keyClick(d.OctetEdit(3), Qt::Key_Backspace);
         }
         QTest::mouseClick(d.NameEdit(), Qt::LeftButton);
       }},
      {"the name typed",
       [](SettingDialog& d) {
         d.NameEdit()->setFocus();
         QTest::keyClicks(d.NameEdit(), QStringLiteral("LATE"));
       }},
      {"text pasted into the mask",
       [](SettingDialog& d) {
         QApplication::clipboard()->setText(QStringLiteral("128"));
         d.OctetEdit(7)->setFocus();
         d.OctetEdit(7)->selectAll();
         QTest::keyClick(d.OctetEdit(7), Qt::Key_V, Qt::ControlModifier);
       }},
      {"a Target TX box clicked",
       [](SettingDialog& d) { QTest::mouseClick(d.TargetTxBox(1), Qt::LeftButton); }},
      {"a Target TX click as the box reports it",
       [](SettingDialog& d) { emit d.TargetTxBox(1)->clicked(true); }},
      {"the location stepped with a key",
       [](SettingDialog& d) { QTest::keyClick(d.LocationCombo(), Qt::Key_Down); }},
      {"a location picked as the list reports it",
       [](SettingDialog& d) { emit d.LocationCombo()->activated(1); }},
      {"Custom and a channel clicked",
       [](SettingDialog& d) {
         QTest::mouseClick(d.CustomBox(), Qt::LeftButton);
         emit d.CustomBox()->clicked(true);
         emit d.ChannelBox(2)->clicked(true);
       }},
      {"OK clicked and Enter pressed again",
       [](SettingDialog& d) {
         QTest::mouseClick(d.OkButton(), Qt::LeftButton);
         QTest::keyClick(d.OctetEdit(3), Qt::Key_Return);
         emit d.OkButton()->clicked();
       }},
  };
  int last = 90;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sim::UnitState before = segment.Units().Unit(0).State();
    HeldProbe probe;
    const auto dialog = OpenOn(kEuropeRow, probe.Probe());
    const QString octet = QString::number(++last);
    CommitNewLastOctet(*dialog, probe, octet);
    ExpectLockedForTheProbe(*dialog);
    const SettingFormControls atOk = dialog->Form().Controls();

    ExpectNoModal(250);
    c.act(*dialog);
    QTest::qWait(300);  // a posted octet check would have run by now
    EXPECT_EQ(probe.addresses.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->OctetEdit(3)->text(), octet);
    const SettingFormControls& now = dialog->Form().Controls();
    EXPECT_EQ(now.name, atOk.name);
    EXPECT_EQ(now.ipOctets, atOk.ipOctets);
    EXPECT_EQ(now.maskOctets, atOk.maskOctets);
    EXPECT_EQ(now.locationIndex, atOk.locationIndex);
    for (int box = 0; box < kTargetTxBoxCount; ++box) {
      EXPECT_EQ(now.targetTx[box].checked, atOk.targetTx[box].checked) << box;
    }
    EXPECT_EQ(now.custom.checked, atOk.custom.checked);

    QString outcome;
    OnNextModalOf<MessageBox>(
        [&outcome](MessageBox* box) {
          outcome = box->TextStatic()->text();
          QTest::mouseClick(box->OkButton(), Qt::LeftButton);
        },
        15000);
    probe.Answer(kProbeFree);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog->isVisible(); }, 15000));
    EXPECT_EQ(outcome, QStringLiteral("The setting is completed"));
    const sim::UnitState& after = segment.Units().Unit(0).State();
    EXPECT_EQ(after.ip, 0x0AFA4D00u | static_cast<std::uint32_t>(last));
    EXPECT_EQ(RadioPlanAndName(after), RadioPlanAndName(before));
    window.activateWindow();
  }
}

// Cancel, Esc and the close box during the probe are not lost: the dialog closes once the
// probe has answered, and nothing is written or shown whatever the answer.
TEST_F(SettingDialogTest, CancelDuringTheProbeClosesOnceItAnswersWithNothingWritten) {
  const struct {
    const char* what;
    std::function<void(SettingDialog&)> act;
  } ways[] = {
      {"Cancel", [](SettingDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
      {"Esc", [](SettingDialog& d) { QTest::keyClick(d.OctetEdit(3), Qt::Key_Escape); }},
      {"the close box", [](SettingDialog& d) { d.close(); }},
  };
  for (const auto& way : ways) {
    for (const int answer : {kProbeFree, kProbeInUse}) {
      SCOPED_TRACE(std::string(way.what) + (answer == kProbeFree ? ", free" : ", in use"));
      const sim::UnitState before = segment.Units().Unit(0).State();
      HeldProbe probe;
      const auto dialog = OpenOn(kEuropeRow, probe.Probe());
      CommitNewLastOctet(*dialog, probe, QStringLiteral("99"));
      const int sends = segment.sendCount;
      ExpectNoModal(600);
      way.act(*dialog);
      way.act(*dialog);  // twice: still one close
      QTest::qWait(50);
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_FALSE(dialog->CancelButton()->isEnabled());
      probe.Answer(answer);
      EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog->isVisible(); }, 1000));
      EXPECT_EQ(dialog->result(), QDialog::Rejected);
      QTest::qWait(600);
      EXPECT_EQ(segment.sendCount, sends);
      EXPECT_EQ(segment.Units().Unit(0).State().ip, before.ip);
      window.activateWindow();
    }
  }
}

// A dialog destroyed while its probe runs is never reached by the answer.
TEST_F(SettingDialogTest, AnAnswerAfterTheDialogHasGoneReachesNothing) {
  HeldProbe probe;
  auto dialog = OpenOn(kEuropeRow, probe.Probe());
  CommitNewLastOctet(*dialog, probe, QStringLiteral("99"));
  const int sends = segment.sendCount;
  dialog.reset();
  probe.Answer(kProbeFree);
  QTest::qWait(100);
  EXPECT_EQ(segment.sendCount, sends);
  EXPECT_EQ(segment.Units().Unit(0).State().ip, 0x0AFA4D0Bu);
}

TEST_F(SettingDialogTest, UnknownUnitHasNoRadioPlanButCanBeCommitted) {
  const auto dialog = OpenOn(kUnknownRow);
  EXPECT_EQ(dialog->LocationCombo()->count(), 1);
  EXPECT_EQ(dialog->LocationCombo()->currentText(), QStringLiteral("Unknown"));
  EXPECT_FALSE(dialog->LocationCombo()->isEnabled());
  EXPECT_FALSE(dialog->TargetTxLabel()->isVisible());
  EXPECT_FALSE(dialog->RemoteChLabel()->isVisible());
  EXPECT_EQ(Visible(*dialog), std::vector<bool>(kTargetTxBoxCount, false));
  EXPECT_FALSE(dialog->CustomBox()->isVisible());
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    EXPECT_FALSE(dialog->ChannelBox(channel)->isVisible()) << channel;
  }
  EXPECT_TRUE(dialog->OkButton()->isEnabled());
}

TEST_F(SettingDialogTest, NoSelectedRowEndsAtOnce) {
  window.List().clearSelection();
  SettingDialog dialog(&window, window.Comm(), window.List(), {});
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(SettingDialogTest, TypingIsFilteredPerEdit) {
  const auto dialog = OpenOn(kEuropeRow);
  QLineEdit* name = dialog->NameEdit();
  name->setFocus();
  name->clear();
  QTest::keyClicks(name, QStringLiteral("ab.c,1-@x"));
  EXPECT_EQ(name->text(), QStringLiteral("ABC1-@X"));
  EXPECT_EQ(dialog->Form().Controls().name, L"ABC1-@X");
  QTest::keyClicks(name, QStringLiteral("0123456789ABCDEF"));
  EXPECT_EQ(name->text().size(), 16);

  QLineEdit* octet = dialog->OctetEdit(3);
  octet->setFocus();
  octet->selectAll();
  QTest::keyClicks(octet, QStringLiteral("1a2.x3"));
  EXPECT_EQ(octet->text(), QStringLiteral("123"));
  EXPECT_EQ(dialog->Form().Controls().ipOctets[3], L"123");
  ExpectNoModal(100);
  QTest::qWait(120);
}

// Text that comes without key presses gets the same filter, inserted where the caret is; what
// the edit held stays. Pastes from the X selections are tried on a real desktop (desktop_test).
TEST_F(SettingDialogTest, DroppedAndInputMethodTextIsFilteredAsTyped) {
  const auto dialog = OpenOn(kEuropeRow);
  const auto commit = [](QLineEdit* edit, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
  };
  const auto drop = [](QLineEdit* edit, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint end(edit->width() - 2, edit->height() / 2);
    QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QDropEvent event(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &event);
  };
  struct Case {
    const char* way;
    int edit;  // -1 the name
    const char* before;
    const char* arriving;
    const char* after;
  };
  const Case cases[] = {
      {"input method", -1, "HALL", " b.2%", "HALL B2"},
      {"drop", -1, "A", "x;y\t", "AXY"},
      {"input method", 1, "2", "5x", "25"},
      {"drop", 7, "", "1 0", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.way) + " into " + std::to_string(c.edit));
    QLineEdit* edit = c.edit < 0 ? dialog->NameEdit() : dialog->OctetEdit(c.edit);
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(c.before));
    (std::string(c.way) == "drop" ? drop : commit)(edit, QString::fromLatin1(c.arriving));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.after));
    const std::wstring held = c.edit < 0 ? dialog->Form().Controls().name
                              : c.edit < kFirstMaskOctet
                                  ? dialog->Form().Controls().ipOctets[c.edit]
                                  : dialog->Form().Controls().maskOctets[c.edit - kFirstMaskOctet];
    EXPECT_EQ(held, QString::fromLatin1(c.after).toStdWString());
  }
  dialog->reject();
}

// Every control is found by its name, as assistive technology and desktop automation find it.
TEST_F(SettingDialogTest, AccessibilityTreeNamesEveryControl) {
  const auto dialog = OpenOn(kEuropeRow);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(dialog.get());
  ASSERT_NE(root, nullptr);
  std::map<QAccessible::Role, QStringList> named;
  for (int i = 0; i < root->childCount(); ++i) {
    QAccessibleInterface* child = root->child(i);
    if (child == nullptr || child->state().invisible) {
      continue;
    }
    const QString name = child->text(QAccessible::Name);
    const QAccessible::Role role = child->role();
    EXPECT_FALSE(name.isEmpty()) << "unnamed control of role " << role;
    named[role] << name;
  }
  EXPECT_EQ(named[QAccessible::EditableText],
            (QStringList{"Name", "IP Address, first octet", "IP Address, second octet",
                         "IP Address, third octet", "IP Address, fourth octet",
                         "Subnet Mask, first octet", "Subnet Mask, second octet",
                         "Subnet Mask, third octet", "Subnet Mask, fourth octet"}));
  // On Linux a combo box is named by its value and labelled by its label.
  EXPECT_EQ(named[QAccessible::ComboBox], QStringList{"Europe"});
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(dialog->LocationCombo());
  ASSERT_NE(combo, nullptr);
  QStringList labels;
  for (const auto& [label, relation] : combo->relations(QAccessible::Label)) {
    labels << label->text(QAccessible::Name);
  }
  EXPECT_EQ(labels, QStringList{"Location"});
  EXPECT_EQ(named[QAccessible::CheckBox],
            (QStringList{"Target TX CE3338", "Target TX CE4248", "Target TX CE5157",
                         "Target TX CE6267", "Remote CH Custom", "Remote CH CH14(2420MHz)",
                         "Remote CH CH19(2445MHz)", "Remote CH CH24(2470MHz)"}));
  EXPECT_EQ(named[QAccessible::Button], (QStringList{"OK", "Cancel"}));

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&window.List());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Found units"));
}

TEST_F(SettingDialogTest, LeavingAnOutOfRangeOctetWarnsAndTakesTheFocusBack) {
  const auto dialog = OpenOn(kEuropeRow);
  QLineEdit* octet = dialog->OctetEdit(1);
  octet->setFocus();
  octet->selectAll();
  QTest::keyClicks(octet, QStringLiteral("300"));
  QString shown;
  OnNextModalOf<MessageBox>([&shown](MessageBox* box) {
    shown = box->TextStatic()->text();
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  dialog->OctetEdit(2)->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 3000));
  EXPECT_TRUE(shown.contains(QStringLiteral("300"))) << shown.toStdString();
  // The closed box leaves no window active on the offscreen desktop.
  dialog->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([octet] { return QApplication::focusWidget() == octet; }, 3000));
  EXPECT_EQ(octet->selectedText(), QStringLiteral("300"));
}

TEST_F(SettingDialogTest, CancelWithAnInvalidOctetClosesSilently) {
  const auto dialog = OpenOn(kEuropeRow);
  QLineEdit* octet = dialog->OctetEdit(4);
  octet->setFocus();
  octet->selectAll();
  QTest::keyClicks(octet, QStringLiteral("999"));
  ExpectNoModal(300);
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  QTest::qWait(350);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(probes, 0);
}

TEST_F(SettingDialogTest, OkWritesTheUnitAndTheProgressDialogCannotBeClosed) {
  window.List().selectRow(kEuropeRow);
  window.UpdateSelection();
  const int sendsBefore = segment.sendCount;
  QString outcome;
  bool progressSeen = false;
  OnNextModalOf<SettingDialog>([&](SettingDialog* dialog) {
    dialog->NameEdit()->selectAll();
    QTest::keyClicks(dialog->NameEdit(), QStringLiteral("hall b"));
    OnNextModalOf<SettingProgressDialog>([&](SettingProgressDialog* progress) {
      progressSeen = true;
      EXPECT_EQ(progress->size(), ClientSize({340, 120}, kDialogFrame));
      EXPECT_EQ(progress->findChildren<QPushButton*>().size(), 0);
      EXPECT_FALSE(progress->windowFlags() & Qt::WindowCloseButtonHint);
      ASSERT_TRUE(QTest::qWaitFor([this] { return held.Keeping(); }));
      const auto labels = progress->findChildren<QLabel*>();
      ASSERT_EQ(labels.size(), 1);
      EXPECT_EQ(labels[0]->text(), QStringLiteral("Now Setting..."));
      for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(progress, key);
        EXPECT_TRUE(progress->isVisible()) << key;
      }
      QTest::keyClick(progress, Qt::Key_F4, Qt::AltModifier);
      progress->close();  // what Alt+F4 asks of the window
      EXPECT_TRUE(progress->isVisible());
      OnNextModalOf<MessageBox>(
          [&](MessageBox* box) {
            outcome = box->TextStatic()->text();
            QTest::mouseClick(box->OkButton(), Qt::LeftButton);
          },
          15000);
      // Every key and close above came while a reply was held back; the setting goes on.
      EXPECT_TRUE(held.Keeping());
      held.Release();
    });
    // The first reply the setting waits for is held back until the keys have been tried.
    held.Hold();
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(window.SettingButton(), Qt::LeftButton);

  EXPECT_TRUE(progressSeen);
  EXPECT_EQ(outcome, QStringLiteral("The setting is completed"));
  EXPECT_GT(segment.sendCount, sendsBefore);
  // The name is padded to 16 characters before it is written.
  EXPECT_EQ(window.List().CellText(kEuropeRow, kColumnName).substr(0, 6), L"HALL B");
  const DeviceNode* unit = window.Comm().Devices().NodeByNumber(kEuropeRow);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(unit->name), 6), "HALL B");
  EXPECT_EQ(unit->targetTx, 0x05);
  EXPECT_EQ(probes, 0);  // the address did not change

  // The setting has its line in the journal: the unit as it was and what changed.
  const std::vector<JournalEntry> journal = Journal(journalPath).ReadAll();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].mac, "00:00:5E:00:53:11");
  EXPECT_EQ(journal[0].name, "Hall A");
  EXPECT_EQ(journal[0].outcome, "completed");
  EXPECT_EQ(journal[0].message, "The setting is completed");
  ASSERT_FALSE(journal[0].changes.empty());
  EXPECT_EQ(journal[0].changes[0].field, "Name");
  EXPECT_EQ(journal[0].changes[0].before, "Hall A");
  EXPECT_EQ(journal[0].changes[0].after, "HALL B");
}

}  // namespace
}  // namespace kzd

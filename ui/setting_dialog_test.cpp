#include "setting_dialog.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <map>
#include <optional>

#include "form_messages.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "search_progress_dialog.h"
#include "setting_progress_dialog.h"
#include "simulated_segment.h"
#include "table_host_network.h"
#include "window_frame.h"

namespace kzd {
namespace {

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
        window(MainWindowLinks{
            &segment, &hostNetwork, {}, [this](std::uint32_t, std::function<void(int)> answer) {
              ++probes;
              answer(1);
            }}) {}

  void SetUp() override {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    OnNextModalOf<SearchProgressDialog>([](SearchProgressDialog* search) {
      QTest::mouseClick(search->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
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
                 ms);
  }

  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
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
    });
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
}

}  // namespace
}  // namespace kzd

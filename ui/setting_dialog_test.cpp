#include "setting_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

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
  std::unique_ptr<SettingDialog> OpenOn(int row) {
    window.List().selectRow(row);
    auto dialog =
        std::make_unique<SettingDialog>(&window, window.Comm(), window.List(),
                                        [this](std::uint32_t, std::function<void(int)> answer) {
                                          ++probes;
                                          answer(1);
                                        });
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
  OnNextModalOf<DontAskAgainBox>([&warning](DontAskAgainBox* box) {
    warning = box->TextStatic()->text();
    QTest::mouseClick(box->CheckBox(), Qt::LeftButton);
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(dialog->TargetTxBox(0), Qt::LeftButton);
  EXPECT_EQ(warning.toStdWString(), std::wstring(kTargetTxWarningText));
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

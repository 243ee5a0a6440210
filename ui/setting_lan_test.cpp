// The setting dialog on the namespaced test LAN: kzd01-sim units found by "Search Devices",
// edited in the dialog and written through the PC's real socket, with the real address probe.
// Needs root; skips otherwise.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "form_messages.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "setting_dialog.h"
#include "setting_dialog_driver.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "unit_requests.h"
#include "wire_format.h"

namespace kzd {
namespace {

using test::HostOrder;
using test::NameOf;
using test::OnNextModalOf;
using test::TestLan;
using test::TickChannels;
using test::Type;
using test::TypeAddress;

// Hosts 0 to 2 run units on the PC's subnet; host 3 runs none but answers pings at its own
// address; host 4 runs a unit in the other subnet.
constexpr std::size_t kNewerHost = 0;
// kUnitFiles is indexed by these host numbers, so a changed number needs its entry moved as well.
constexpr std::size_t kOlderHost = 1;
constexpr std::size_t kMaskDeafHost = 2;
constexpr std::size_t kIdleHost = 3;
constexpr std::size_t kFarHost = 4;
// The empty entry belongs to kIdleHost, for which SetUp starts no simulator.
constexpr const char* kUnitFiles[] = {test::kSettingNewerUnit, test::kSettingOlderUnit,
                                      test::kSettingMaskDeafUnit, "", test::kSettingFarUnit};
constexpr int kLocationIndexEurope = 3;

// Gives each test its own LAN and a window whose list is already filled by one search. Tests name
// units by MAC address, and they read the outcome twice: from the simulator through StateOf and
// from the window's list through Cell.
class SettingLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan = std::make_unique<TestLan>(5, 1);
    if (!lan->Error().empty()) {
      // Skipping here leaves window null and the test body unrun; TearDown still runs and copes
      // with that.
      GTEST_SKIP() << lan->Error();
    }
    // The units must be running before Search, which expects them all to answer the first click.
    for (std::size_t host = 0; host < 5; ++host) {
      if (host != kIdleHost) {
        ASSERT_EQ(lan->StartSim(host, kUnitFiles[host]), "");
      }
    }
    ASSERT_EQ(lan->EnterPc(), "");
    window = std::make_unique<MainWindow>();
    window->show();
    Search();
  }

  void TearDown() override {
    window.reset();
    lan.reset();
  }

  // Four devices are expected: five hosts less the idle one. The count is read straight after the
  // click, so this relies on the click returning only when the search is over.
  void Search() {
    QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(window->Comm().Devices().count, 4);
  }

  // Looks the row up anew on each call, so a test does not depend on the order of the list.
  // Returns the message the setting ended with.
  QString SetThroughDialog(const std::wstring& mac,
                           const std::function<void(SettingDialog*)>& edit) {
    return test::SetThroughDialog(*window, test::RowOfMac(*window, mac), edit);
  }

  sim::UnitState StateOf(std::size_t host) { return test::StateOf(*lan, host); }

  // An unlisted MAC gives a readable text, so a comparison fails with a clear message instead of
  // reading a negative row.
  std::wstring Cell(const std::wstring& mac, int column) const {
    const int row = test::RowOfMac(*window, mac);
    return row < 0 ? L"(not listed)" : window->List().CellText(row, column);
  }

  // Declared before window, so that even without TearDown the window is destroyed while the LAN
  // still exists.
  std::unique_ptr<TestLan> lan;
  std::unique_ptr<MainWindow> window;
};

TEST_F(SettingLanTest, NewerAndOlderUnitsTakeWhatTheDialogWrites) {
  const QString newer = SetThroughDialog(L"00:00:5E:00:53:01", [](SettingDialog* dialog) {
    Type(dialog->NameEdit(), QStringLiteral("hall 1"));
    TypeAddress(dialog, 0, "10.201.0.50");
    TypeAddress(dialog, 4, "255.255.0.0");
    dialog->LocationCombo()->setFocus();
    while (dialog->LocationCombo()->currentIndex() < kLocationIndexEurope) {
      QTest::keyClick(dialog->LocationCombo(), Qt::Key_Down);
    }
    // The mask expected below, 0x09, is bit 0 plus bit 3 (1 + 8), matching the two boxes clicked
    // here.
    QTest::mouseClick(dialog->TargetTxBox(0), Qt::LeftButton);
    QTest::mouseClick(dialog->TargetTxBox(3), Qt::LeftButton);
    QTest::mouseClick(dialog->CustomBox(), Qt::LeftButton);
    TickChannels(dialog, {0});
  });
  EXPECT_EQ(newer, QStringLiteral("The setting is completed"));
  const sim::UnitState newerState = StateOf(kNewerHost);
  // The unit holds the typed "hall 1" in capitals, padded with spaces to 16 characters.
  EXPECT_EQ(NameOf(newerState), "HALL 1          ");
  EXPECT_EQ(newerState.ip, HostOrder("10.201.0.50"));
  EXPECT_EQ(newerState.mask, HostOrder("255.255.0.0"));
  EXPECT_EQ(newerState.location, 3);
  EXPECT_EQ(newerState.targetTx, 0x09);
  // 0x81 has bits 0 and 7 set although only channel 0 was ticked, and the list below shows CH14
  // alone: the high bit does not appear as a channel.
  EXPECT_EQ(newerState.remoteCh, 0x81);
  EXPECT_EQ(newerState.customCh, 1);
  const std::wstring newerMac = L"00:00:5E:00:53:01";
  EXPECT_EQ(Cell(newerMac, kColumnIp), L"10.201.0.50");
  EXPECT_EQ(Cell(newerMac, kColumnMask), L"255.255.0.0");
  EXPECT_EQ(Cell(newerMac, kColumnLocation), L"Europe");
  EXPECT_EQ(Cell(newerMac, kColumnTargetTx), L"CE3338,CE6267");
  EXPECT_EQ(Cell(newerMac, kColumnRemoteCh), L"CH14");

  // The older unit takes one band: ticking WM unticks WL (the warning box is answered).
  showTargetTxWarning = true;
  // Set only inside the box's handler, so it proves that the warning really appeared.
  bool warned = false;
  const QString older = SetThroughDialog(L"00:00:5E:00:53:02", [&warned](SettingDialog* dialog) {
    Type(dialog->NameEdit(), QStringLiteral("stage 2"));
    // Must be registered before the click: the warning runs modally inside it, and the click would
    // not return until something closed the box.
    OnNextModalOf<DontAskAgainBox>([&warned](DontAskAgainBox* box) {
      warned = true;
      QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->TargetTxBox(1), Qt::LeftButton);
    // The warning box was the active window, so the dialog is made active again before the driver
    // goes on with it.
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_FALSE(dialog->TargetTxBox(0)->isChecked());
  });
  EXPECT_TRUE(warned);
  EXPECT_EQ(older, QStringLiteral("The setting is completed"));
  const sim::UnitState olderState = StateOf(kOlderHost);
  EXPECT_EQ(NameOf(olderState), "STAGE 2         ");
  // The address was not edited, so it must still be the old one after a completed setting.
  EXPECT_EQ(olderState.ip, HostOrder("10.201.0.12"));
  EXPECT_EQ(olderState.bandCode, 105);
  EXPECT_EQ(olderState.remoteCh, 0x06);
  EXPECT_EQ(olderState.customCh, 0);
  const std::wstring olderMac = L"00:00:5E:00:53:02";
  EXPECT_EQ(Cell(olderMac, kColumnName).substr(0, 7), L"STAGE 2");
  EXPECT_EQ(Cell(olderMac, kColumnTargetTx), L"WM");
  EXPECT_EQ(Cell(olderMac, kColumnRemoteCh), L"CH19,CH24");
}

// Covers two ways a setting ends early, and checks that the steps after the failure never reach
// the unit.
TEST_F(SettingLanTest, AnAddressInUseIsRefusedAndAnUnacknowledgedMaskFails) {
  // Host 3 is no unit of the list, but it answers the probe at its address.
  const std::string taken = lan->UnitAddress(kIdleHost);
  const QString refused = SetThroughDialog(L"00:00:5E:00:53:01", [&taken](SettingDialog* dialog) {
    Type(dialog->NameEdit(), QStringLiteral("x"));
    TypeAddress(dialog, 0, taken);
  });
  EXPECT_EQ(refused, QStringLiteral("Specified IP has already\nbeen used with other devices."));
  const sim::UnitState untouched = StateOf(kNewerHost);
  EXPECT_EQ(NameOf(untouched).substr(0, 10), "Stage Left");
  // A count of 0 means that the unit has no record of the command at all, so the refusal came
  // before the first of these writes, not after one that failed.
  EXPECT_EQ(untouched.requestCounts.count(kCommandSubnetMask), 0u);
  EXPECT_EQ(untouched.requestCounts.count(kCommandName), 0u);
  EXPECT_EQ(untouched.requestCounts.count(kCommandIpAddress), 0u);

  const QString failed = SetThroughDialog(L"00:00:5E:00:53:03", [](SettingDialog* dialog) {
    Type(dialog->NameEdit(), QStringLiteral("x"));
  });
  EXPECT_EQ(failed, QStringLiteral("The setting is failed.\nSubnetmask setting error"));
  const sim::UnitState unnamed = StateOf(kMaskDeafHost);
  EXPECT_EQ(NameOf(unnamed).substr(0, 7), "Balcony");
  // The new name was typed but never sent: the mask is written before the name, and its failure
  // ends the sequence.
  EXPECT_EQ(unnamed.requestCounts.count(kCommandName), 0u);
  EXPECT_EQ(Cell(L"00:00:5E:00:53:03", kColumnName).substr(0, 7), L"Balcony");
}

// Changes only the address of the unit outside the PC's subnet, then checks the unit, the list and
// a fresh search against each other.
TEST_F(SettingLanTest, UnitInAnotherSubnetIsSetAndFoundAtItsNewAddress) {
  const QString outcome = SetThroughDialog(
      L"00:00:5E:00:53:04", [](SettingDialog* dialog) { TypeAddress(dialog, 0, "198.51.100.50"); });
  EXPECT_EQ(outcome, QStringLiteral("The setting is completed"));
  EXPECT_EQ(StateOf(kFarHost).ip, HostOrder("198.51.100.50"));
  EXPECT_EQ(Cell(L"00:00:5E:00:53:04", kColumnIp), L"198.51.100.50");
  // The cell above could show just what the dialog entered in the list; after a new search the
  // unit must also be found with that address, and all four units must answer again.
  Search();
  EXPECT_EQ(Cell(L"00:00:5E:00:53:04", kColumnIp), L"198.51.100.50");
}

}  // namespace
}  // namespace kzd

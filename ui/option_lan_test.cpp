// The option dialog on the namespaced test LAN: kzd01-sim units found by "Search Devices",
// then "Option" through the PC's real socket. Needs root; skips otherwise.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "option_operations.h"
#include "test_lan.h"

namespace kzd {
namespace {

using test::OnNextModal;
using test::TestLan;

// A unit on the PC's subnet running on PoE, and one in another subnet.
constexpr const char* kPoeUnitFile = R"([{
  "mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11", "powerSource": "poe"}])";
constexpr const char* kOtherSubnetUnitFile = R"([{
  "mac": "00:00:5E:00:53:02", "name": "Balcony", "ip": "198.51.100.11",
  "mask": "255.255.255.0"}])";

// A unit that is found by the search but drops every reply to the power-source check.
constexpr const char* kSilentUnitFile = R"([{
  "mac": "00:00:5E:00:53:03", "name": "Silent", "ip": "10.201.0.12",
  "faults": {"dropShare": 1.0, "faultCommands": ["CMD_POWER_SOURCE"]}}])";

int RowOf(const DeviceListWidget& list, const std::wstring& name) {
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.CellText(row, kColumnName) == name) {
      return row;
    }
  }
  return -1;
}

TEST(OptionLanTest, SelfCheckFillsTheReportAndAnotherSubnetStillOpens) {
  TestLan lan(2, 1);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kPoeUnitFile), "");
  ASSERT_EQ(lan.StartSim(1, kOtherSubnetUnitFile), "");
  ASSERT_EQ(lan.EnterPc(), "");

  auto window = std::make_unique<MainWindow>();
  window->show();
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
  DeviceListWidget& list = window->List();
  ASSERT_EQ(window->Comm().Devices().count, 2);

  const int reachable = RowOf(list, L"Stage Left");
  ASSERT_GE(reachable, 0);
  list.SelectOnly(reachable);
  window->UpdateSelection();
  std::wstring report;
  OnNextModal([&](QWidget* modal) {
    auto* option = qobject_cast<OptionDialog*>(modal);
    ASSERT_NE(option, nullptr) << modal->windowTitle().toStdString();
    QTest::mouseClick(option->SelfCheckButton(), Qt::LeftButton);
    // The tests' replies arrive through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([option] { return !option->Report().empty(); }, 5000));
    report = option->Report();
    option->close();
  });
  window->OnOption();
  EXPECT_EQ(report,
            L"Self Check Start!\r\nEEPROM test ... OK!\r\nFlashROM test ... OK!\r\n"
            L"RM module test ... OK!\r\nPower Source is PoE!\r\nSelf Check Complete!\r\n");

  // The unit in the other subnet answers its own address on this LAN too, so it gets its
  // dialog rather than the unreachable message.
  const int otherSubnet = RowOf(list, L"Balcony");
  ASSERT_GE(otherSubnet, 0);
  list.SelectOnly(otherSubnet);
  window->UpdateSelection();
  QString title;
  OnNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    modal->close();
  });
  window->OnOption();
  EXPECT_EQ(title, QStringLiteral("Option - [Balcony]"));
  window.reset();
}

TEST(OptionLanTest, AUnitThatDropsEveryReplyIsRefusedWithTheMessage) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kSilentUnitFile), "");
  ASSERT_EQ(lan.EnterPc(), "");

  auto window = std::make_unique<MainWindow>();
  window->show();
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
  DeviceListWidget& list = window->List();
  const int row = RowOf(list, L"Silent");
  ASSERT_GE(row, 0);
  list.SelectOnly(row);
  window->UpdateSelection();
  QString shown;
  bool optionDialogOpened = false;
  OnNextModal([&](QWidget* modal) {
    optionDialogOpened = qobject_cast<OptionDialog*>(modal) != nullptr;
    if (auto* box = qobject_cast<MessageBox*>(modal)) {
      shown = box->TextStatic()->text();
    }
    modal->close();
  });
  window->OnOption();
  EXPECT_FALSE(optionDialogOpened);
  EXPECT_EQ(shown.toStdWString(), std::wstring(kUnreachableUnitMessage));
  window.reset();
}

}  // namespace
}  // namespace kzd

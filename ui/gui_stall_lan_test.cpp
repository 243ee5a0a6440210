// The GUI thread never leaves its event loop for long: a search, a setting with a unit that
// never acknowledges, an address probe of an address nobody answers and a self check of a unit
// silent to its tests, each on the namespaced test LAN through the real socket and the real
// probe, each held to the longest spell the thread spent outside its event loop. A wait that
// blocks the thread shows here as a spell of half a second or more. Needs root.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>

#include "main_window.h"
#include "main_window_steps.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "search_progress_dialog.h"
#include "setting_dialog_driver.h"
#include "setting_lan_units.h"
#include "stall_meter.h"
#include "test_lan.h"

namespace kzd {
namespace {

using std::chrono::milliseconds;
using test::OnNextModalOf;

// Longest spell allowed outside the event loop. The tool aims at 30 ms (scripts/bench measures
// that on a Release build); this sanitizer-built test opens and paints dialogs beside other
// tests, so it allows more, and still fails on any blocking reply wait (500 ms), probe (1 s)
// or self check. The meter leaves out time the machine gave to other processes.
constexpr milliseconds kMaxStall{250};

constexpr std::size_t kNormalHost = 0;
constexpr std::size_t kMaskDeafHost = 1;
constexpr std::size_t kTestDeafHost = 2;
constexpr const char* kNormalUnit =
    R"([{"mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
        "version": "1.25", "location": 1, "targetTx": 1, "bandCode": 0, "remoteCh": 2}])";
// Answers its search, device information and power source, never its three self tests.
constexpr const char* kTestDeafUnit =
    R"([{"mac": "00:00:5E:00:53:05", "name": "Attic", "ip": "10.201.0.15",
        "version": "1.25", "location": 1, "targetTx": 1, "remoteCh": 2,
        "faults": {"dropShare": 1.0, "faultCommands":
                   ["CMD_TEST_EEPROM", "CMD_TEST_FLASHROM", "CMD_TEST_RM_MODULE"]}}])";
// On the PC's subnet, held by no host.
constexpr const char* kUnusedAddress = "10.201.0.200";

class GuiStallLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan = std::make_unique<test::TestLan>(3, 0);
    if (!lan->Error().empty()) {
      GTEST_SKIP() << lan->Error();
    }
    ASSERT_EQ(lan->StartSim(kNormalHost, kNormalUnit), "");
    ASSERT_EQ(lan->StartSim(kMaskDeafHost, test::kSettingMaskDeafUnit), "");
    ASSERT_EQ(lan->StartSim(kTestDeafHost, kTestDeafUnit), "");
    ASSERT_EQ(lan->EnterPc(), "");
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void TearDown() override {
    window.reset();
    lan.reset();
  }

  // The longest spell of `run`, printed for the record.
  milliseconds Measure(const char* what, const std::function<void()>& run) {
    QTest::qWait(50);
    meter.Reset();
    run();
    const auto longest = meter.Longest();
    std::printf("stall %s: %.1f ms\n", what, static_cast<double>(longest.count()) / 1000.0);
    return std::chrono::duration_cast<milliseconds>(longest);
  }

  void Search() {
    // One pass is enough: the search polls and never waits.
    test::SearchCancelledAtOnce(*window);
    ASSERT_EQ(window->Comm().Devices().count, 3);
  }

  std::unique_ptr<test::TestLan> lan;
  std::unique_ptr<MainWindow> window;
  StallMeter meter;
};

TEST_F(GuiStallLanTest, NoBlockingWaitsOnTheGuiThread) {
  EXPECT_LT(Measure("search", [this] { Search(); }), kMaxStall);
  ASSERT_EQ(window->Comm().Devices().count, 3);

  QString shown;
  EXPECT_LT(Measure("setting-silent-unit",
                    [&] {
                      shown = test::SetThroughDialog(
                          *window, test::RowOfMac(*window, L"00:00:5E:00:53:03"),
                          [](SettingDialog* dialog) {
                            test::Type(dialog->NameEdit(), QStringLiteral("x"));
                          });
                    }),
            kMaxStall);
  EXPECT_EQ(shown, QStringLiteral("The setting is failed.\nSubnetmask setting error"));

  // The unused address is probed (a second without an answer), then the mask goes unanswered.
  EXPECT_LT(
      Measure("probe-unused-address",
              [&] {
                shown = test::SetThroughDialog(
                    *window, test::RowOfMac(*window, L"00:00:5E:00:53:03"),
                    [](SettingDialog* dialog) { test::TypeAddress(dialog, 0, kUnusedAddress); });
              }),
      kMaxStall);
  EXPECT_EQ(shown, QStringLiteral("The setting is failed.\nSubnetmask setting error"));

  std::wstring report;
  EXPECT_LT(Measure("selfcheck-silent-unit",
                    [&] {
                      const int row = test::RowOfMac(*window, L"00:00:5E:00:53:05");
                      window->List().SelectOnly(row);
                      window->UpdateSelection();
                      OnNextModalOf<OptionDialog>([&report](OptionDialog* option) {
                        QTest::mouseClick(option->SelfCheckButton(), Qt::LeftButton);
                        EXPECT_TRUE(
                            QTest::qWaitFor([option] { return !option->Report().empty(); }, 10000));
                        report = option->Report();
                        option->reject();
                      });
                      QTest::mouseClick(window->OptionButton(), Qt::LeftButton);
                    }),
            kMaxStall);
  EXPECT_EQ(report,
            L"Self Check Start!\r\n"
            L"EEPROM test ... NG!(ErrCode 0xFF)\r\n"
            L"FlashROM test ... NG!(ErrCode 0xFF)\r\n"
            L"RM module test ... NG!(ErrCode 0xFF)\r\n"
            L"Power Source is AC!\r\n"
            L"Self Check Complete!\r\n");
}

}  // namespace
}  // namespace kzd

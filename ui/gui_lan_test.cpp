// The GUI on the namespaced test LAN: in the PC host, "Search Devices" lists the units that
// kzd01-sim plays on the unit hosts, through real sockets and the PC's real host name and
// adapter. Needs root; skips otherwise.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main_window.h"
#include "test_lan.h"

namespace kzd {
namespace {

using test::TestLan;

// Newer firmware in Europe, older firmware with a band code, and a unit in another subnet
// that refuses its device information.
constexpr const char* kNewUnitFile = R"([{
  "mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
  "version": "1.25", "location": 3, "targetTx": 5, "remoteCh": 6}])";
constexpr const char* kOldUnitFile = R"([{
  "mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
  "version": "1.22", "location": 0, "targetTx": 0, "bandCode": 110, "remoteCh": 3}])";
constexpr const char* kNoInfoUnitFile = R"([{
  "mac": "00:00:5E:00:53:03", "name": "Balcony", "ip": "198.51.100.11", "mask": "255.255.255.0",
  "faults": {"refuseDeviceInfo": true}}])";

TEST(GuiLanTest, SearchDevicesListsTheUnitsOfTheSegment) {
  TestLan lan(3, 1);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kNewUnitFile), "");
  ASSERT_EQ(lan.StartSim(1, kOldUnitFile), "");
  ASSERT_EQ(lan.StartSim(2, kNoInfoUnitFile), "");
  ASSERT_EQ(lan.EnterPc(), "");

  // The window and its socket live in the PC host and go before the LAN does.
  auto window = std::make_unique<MainWindow>();
  window->show();
  // The search dialog runs its five passes and closes by itself.
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);

  const DeviceListWidget& list = window->List();
  ASSERT_EQ(window->Comm().Devices().count, 3);
  ASSERT_EQ(list.RowCount(), 6);
  // Which unit answers first is up to the network; each row must be one unit, whole.
  const std::map<std::wstring, std::vector<std::wstring>> expected = {
      {L"00:00:5E:00:53:01",
       {L"Stage Left", L"10.201.0.11", L"255.255.255.0", L"Europe", L"CE3338,CE5157", L"CH19,CH24",
        L"1.25"}},
      {L"00:00:5E:00:53:02",
       {L"Stage Right", L"10.201.0.12", L"255.255.255.0", L"Japan", L"WH", L"CH14,CH19", L"1.22"}},
      {L"00:00:5E:00:53:03",
       {L"Balcony", L"198.51.100.11", L"255.255.255.0", L"Unknown", L"Unknown", L"Unknown",
        L"Old"}},
  };
  std::set<std::wstring> seen;
  for (int row = 0; row < 3; ++row) {
    const std::wstring mac = list.CellText(row, kColumnMac);
    ASSERT_EQ(expected.count(mac), 1u) << row;
    seen.insert(mac);
    const std::vector<int> columns = {kColumnName,     kColumnIp,       kColumnMask,
                                      kColumnLocation, kColumnTargetTx, kColumnRemoteCh,
                                      kColumnVersion};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(list.CellText(row, columns[i]), expected.at(mac)[i]) << row << "," << columns[i];
    }
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(IsUnitRow(list, 3));
  window.reset();
}

// A PC with two adapters: one search lists the units behind both, and each row's tooltip names
// the adapter its unit answered on, with the PC's address there.
TEST(GuiLanTest, TheRowTooltipNamesTheAdapterTheUnitAnsweredOn) {
  TestLan lan(1, 0, test::LanShape{.secondUnits = 1});
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kNewUnitFile), "");
  ASSERT_EQ(
      lan.StartSim(1, R"([{"mac": "00:00:5E:00:53:21", "name": "Annex", "ip": "10.78.0.11"}])"),
      "");
  ASSERT_EQ(lan.EnterPc(), "");

  auto window = std::make_unique<MainWindow>();
  window->show();
  QTest::mouseClick(window->SearchButton(), Qt::LeftButton);

  const DeviceListWidget& list = window->List();
  ASSERT_EQ(window->Comm().Devices().count, 2);
  std::map<std::wstring, QString> toolTips;
  for (int row = 0; row < 2; ++row) {
    for (int column = kColumnName; column < kDeviceColumnCount; ++column) {
      EXPECT_EQ(list.item(row, column)->toolTip(), list.item(row, kColumnName)->toolTip());
    }
    toolTips[list.CellText(row, kColumnMac)] = list.item(row, kColumnName)->toolTip();
  }
  EXPECT_EQ(toolTips, (std::map<std::wstring, QString>{
                          {L"00:00:5E:00:53:01", QStringLiteral("eth0, 10.201.0.1")},
                          {L"00:00:5E:00:53:21", QStringLiteral("eth1, 10.78.0.1")},
                      }));
  // Placeholder rows name nothing.
  EXPECT_EQ(list.item(2, kColumnName)->toolTip(), QString());
  window.reset();
}

}  // namespace
}  // namespace kzd

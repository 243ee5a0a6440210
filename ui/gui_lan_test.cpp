// The GUI on the namespaced test LAN: in the PC's namespace, "Search Devices" lists the units
// that kzd01-sim plays on the unit hosts, through real sockets. Needs root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <set>
#include <string>

#include "kzd01_settingtool_dlg.h"

namespace kzd {
namespace {

// A LAN of this process's own (scripts/lan): a PC, two units in its subnet and one in
// another, each unit host running kzd01-sim. Torn down however the test ends.
class TestLan {
 public:
  TestLan() : owner_(std::to_string(getpid())) {
    const std::string up = Script() + " up --owner " + owner_ + " --tag gui --units 3 --other 1" +
                           " --sim " + KZD_SIM_EXE + " >/dev/null";
    up_ = std::system(up.c_str()) == 0;
  }
  ~TestLan() {
    const std::string down = Script() + " down --owner " + owner_ + " --tag gui";
    [[maybe_unused]] const int ignored = std::system(down.c_str());
  }
  bool IsUp() const { return up_; }
  std::string PcNamespace() const { return "/run/netns/kzd" + owner_ + "-gui-pc"; }

 private:
  static std::string Script() { return KZD_LAN_SCRIPT; }
  std::string owner_;
  bool up_ = false;
};

// Moves the calling thread into a named network namespace and back when it goes.
class NamespaceVisit {
 public:
  explicit NamespaceVisit(const std::string& path)
      : home_(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) {
      close(target);
    }
  }
  ~NamespaceVisit() {
    if (entered_) {
      [[maybe_unused]] const int ignored = setns(home_, CLONE_NEWNET);
    }
    if (home_ >= 0) {
      close(home_);
    }
  }
  bool Entered() const { return entered_; }

 private:
  int home_;
  bool entered_ = false;
};

TEST(GuiLanTest, SearchDevicesListsTheSimulatedUnits) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root for the network namespaces of the test LAN";
  }
  TestLan lan;
  ASSERT_TRUE(lan.IsUp());
  std::set<std::wstring> addresses;
  {
    NamespaceVisit pc(lan.PcNamespace());
    ASSERT_TRUE(pc.Entered());
    MainWindowLinks links;
    links.interfaceName = "eth0";
    CKZD01settingtoolDlg window(links);
    ASSERT_EQ(window.InterfaceProblem(), "");
    window.show();
    // The search dialog runs its five passes and closes by itself.
    QTest::mouseClick(window.SearchButton(), Qt::LeftButton);

    const CDeviceListCtrl& list = window.List();
    ASSERT_EQ(window.Comm().deviceList.count, 3);
    ASSERT_EQ(list.RowCount(), 6);
    for (int row = 0; row < 3; ++row) {
      EXPECT_TRUE(IsUnitRow(list, row));
      EXPECT_FALSE(list.CellText(row, kColumnName).empty()) << row;
      EXPECT_FALSE(list.CellText(row, kColumnLocation).empty()) << row;
      EXPECT_EQ(list.CellText(row, kColumnMask), L"255.255.255.0") << row;
      addresses.insert(list.CellText(row, kColumnIp));
    }
    EXPECT_FALSE(IsUnitRow(list, 3));
  }
  EXPECT_EQ(addresses, (std::set<std::wstring>{L"10.201.0.11", L"10.201.0.12", L"198.51.100.11"}));
}

}  // namespace
}  // namespace kzd

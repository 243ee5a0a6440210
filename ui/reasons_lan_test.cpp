// The reasons for an empty search on the namespaced test LAN, as root: a drop-by-default
// firewall in the PC host hides the units, and the GUI's reasons window names the chain policy
// that drops their replies and its fix, through the real checks (nft, /proc, a live pass) run
// beside the GUI thread. Needs root and nftables; skips otherwise.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "main_window.h"
#include "main_window_steps.h"
#include "message_box.h"
#include "modal_watch.h"
#include "nft_script.h"
#include "reasons_window.h"
#include "run_program.h"
#include "search_progress_dialog.h"
#include "shown_checks.h"
#include "stall_meter.h"
#include "test_lan.h"

namespace kzd {
namespace {

using test::Nft;

using std::chrono::milliseconds;
using test::EachModal;
using test::ShownLine;
using test::TestLan;

constexpr const char* kUnit = R"([{
  "mac": "00:00:5E:00:53:31", "name": "Front", "ip": "10.201.0.31"}])";
// As the GUI stall test allows on a loaded machine; the aim is 30 ms.
constexpr milliseconds kMaxStall{250};

// "Search Devices" with its search cancelled at once: the unit answers the first pass, when
// the firewall lets it.
void Search(MainWindow& window) {
  test::SearchCancelledAtOnce(window);
}

TEST(ReasonsLanTest, TheReasonsNameTheFirewallThatDropsTheRepliesUntilThePortIsAllowed) {
  if (access("/usr/sbin/nft", X_OK) != 0) {
    GTEST_SKIP() << "nft is not installed (scripts/bootstrap installs nftables)";
  }
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kUnit), "");
  ASSERT_EQ(lan.EnterPc(), "");
  const test::ProgramResult table = Nft(test::kDropByDefaultFirewall);
  ASSERT_EQ(table.exitCode, 0) << table.err;

  // The window, its socket and the checks' thread live in the PC host and go before the LAN.
  auto window = std::make_unique<MainWindow>();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  StallMeter meter;
  std::vector<ShownLine> shown;
  ShownLine firewall;
  ShownLine port;
  ShownLine live;
  QString summary;
  {
    const EachModal<ReasonsOfferBox> offers([&meter](ReasonsOfferBox* offer) {
      EXPECT_EQ(offer->TextStatic()->text(), kNoUnitFoundMessage);
      meter.Reset();
      QTest::mouseClick(offer->ReasonsButton(), Qt::LeftButton);
    });
    const EachModal<ReasonsWindow> windows([&](ReasonsWindow* reasons) {
      // A live pass out of eth0 takes 1.1 s.
      ASSERT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 10000));
      const milliseconds longest = std::chrono::duration_cast<milliseconds>(meter.Longest());
      std::printf("stall reasons checks: %lld ms\n", static_cast<long long>(longest.count()));
      EXPECT_LT(longest, kMaxStall);
      summary = reasons->Summary()->text();
      shown = test::ShownLines(*reasons);
      firewall = test::ShownLineOf(*reasons, QStringLiteral("firewall"));
      port = test::ShownLineOf(*reasons, QStringLiteral("port"));
      live = test::ShownLineOf(*reasons, QStringLiteral("live search"));
      reasons->close();
    });
    Search(*window);
    EXPECT_EQ(window->Comm().Devices().count, 0);
    EXPECT_EQ(offers.Count(), 1);
    EXPECT_EQ(windows.Count(), 1);
  }
  EXPECT_EQ(
      firewall,
      (ShownLine{"problem",
                 "firewall: a unit's reply to UDP port 51310 on eth0 is dropped by table inet "
                 "kzdwall, chain input: policy drop; see: nft -a list ruleset",
                 "fix: nft insert rule inet kzdwall input udp dport 51310 accept"}));
  // The window's own socket was closed for the checks: the port was free, and the live pass
  // could take it.
  EXPECT_EQ(port, (ShownLine{"ok", "port: UDP port 51310 is free", ""}));
  EXPECT_EQ(live.verdict, QStringLiteral("problem"));
  EXPECT_TRUE(live.finding.startsWith(QStringLiteral("live search: eth0: datagrams in 0:")))
      << live.finding.toStdString();
  EXPECT_TRUE(summary.startsWith(QStringLiteral("2 checks found a problem")))
      << summary.toStdString();
  EXPECT_EQ(shown.size(), 5u);  // adapter, port, probe, firewall, live search
  // and the window's socket is open again once they have ended.
  ASSERT_TRUE(QTest::qWaitFor([&window] { return !window->Reasons().Running(); }, 5000));
  EXPECT_TRUE(window->Comm().Socket().IsOpen());

  // The rule the ufw profile and the firewalld service stand for: the unit is found, and
  // nothing follows the search.
  ASSERT_EQ(Nft(test::kAllowTheReplies).exitCode, 0);
  std::vector<QString> modals;
  {
    const EachModal<QWidget> each([&modals](QWidget* modal) {
      modals.push_back(modal->windowTitle());
      if (auto* search = qobject_cast<SearchProgressDialog*>(modal)) {
        QTest::mouseClick(search->CancelButton(), Qt::LeftButton);
      } else {
        modal->close();
      }
    });
    QTest::mouseClick(window->SearchButton(), Qt::LeftButton);
  }
  EXPECT_EQ(window->Comm().Devices().count, 1);
  EXPECT_EQ(modals, std::vector<QString>{QStringLiteral("Search")});
  window.reset();
}

}  // namespace
}  // namespace kzd

// Why a search found no unit, in the GUI: the message after an empty search, the reasons window
// with the doctor's verdicts and fixes from facts a test sets, and what happens while the
// checks run on their thread: a close, a second press, a search, a port that does not open.
#include "reasons_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "fake_host_facts.h"
#include "main_window.h"
#include "main_window_steps.h"
#include "message_box.h"
#include "modal_watch.h"
#include "search_progress_dialog.h"
#include "shown_checks.h"
#include "simulated_segment.h"
#include "table_host_network.h"
#include "window_frame.h"

namespace kzd {
namespace {

using test::EachModal;
using test::OnModalWhere;
using test::OnNextModalOf;
using test::ShownLine;

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// `nft -j list ruleset` with a drop-by-default input chain and nothing that lets a reply in.
constexpr const char* kDropRuleset = R"({"nftables": [
  {"chain": {"family": "inet", "table": "kzdwall", "name": "input", "type": "filter",
             "hook": "input", "prio": 0, "policy": "drop"}}]})";

class ReasonsWindowTest : public ::testing::Test {
 protected:
  explicit ReasonsWindowTest(sim::UnitSet units = test::MakeSimUnits({}))
      : segment(std::move(units)),
        hostNetwork("10.250.77.1", "255.255.255.0", kPcMac),
        window(MainWindowLinks{
            .endpoint = &segment, .hostNetwork = &hostNetwork, .reasons = {&facts, [this] {
                                                                             ++reopens;
                                                                             return reopenWorks;
                                                                           }}}) {}

  void SetUp() override { ASSERT_TRUE(test::ShownAndActive(window)); }

  void TearDown() override {
    // Nothing may be left running into the next test.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window.Reasons().Running(); }, 5000));
  }

  // "Search Devices", cancelled at once; `offer` acts on the message that follows when the
  // search found nothing, and must close it.
  void Search(std::function<void(ReasonsOfferBox*)> offer) {
    OnNextModalOf<ReasonsOfferBox>(std::move(offer));
    test::SearchCancelledAtOnce(window);
  }

  // An empty search with the reasons asked for; `act` acts on their window and must close it.
  void SearchAndShowReasons(std::function<void(ReasonsWindow*)> act) {
    OnNextModalOf<ReasonsWindow>(std::move(act));
    Search(
        [](ReasonsOfferBox* offer) { QTest::mouseClick(offer->ReasonsButton(), Qt::LeftButton); });
  }

  // A reasons window that stays after it closed, to see what reaches it; `act` acts on it once
  // its checks have started, and must close it.
  void RunReasonsWindow(ReasonsWindow& reasons, std::function<void()> act) {
    OnNextModalOf<ReasonsWindow>([act = std::move(act)](ReasonsWindow*) { act(); });
    reasons.exec();
  }

  test::FakeHostFacts facts;
  int reopens = 0;
  bool reopenWorks = true;
  test::SimulatedSegment segment;
  test::TableHostNetwork hostNetwork;
  MainWindow window;
};

const ShownLine kAdapterLine{
    "ok", "adapter: sim0 10.250.77.1/255.255.255.0, MAC 02:00:00:00:00:01, broadcast 10.250.77.255",
    ""};

TEST_F(ReasonsWindowTest, AnEmptySearchSaysSoAndOffersTheReasons) {
  struct Case {
    const char* name;
    std::function<void(ReasonsOfferBox*)> answer;
    bool reasonsShown;
  };
  const Case cases[] = {
      {"Show Reasons",
       [](ReasonsOfferBox* offer) { QTest::mouseClick(offer->ReasonsButton(), Qt::LeftButton); },
       true},
      // "Show Reasons" is the default button and has the focus.
      {"Enter", [](ReasonsOfferBox* offer) { QTest::keyClick(offer, Qt::Key_Return); }, true},
      {"OK", [](ReasonsOfferBox* offer) { QTest::mouseClick(offer->OkButton(), Qt::LeftButton); },
       false},
      {"Esc", [](ReasonsOfferBox* offer) { QTest::keyClick(offer, Qt::Key_Escape); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int passesBefore = facts.Passes();
    bool offered = false;
    const EachModal<ReasonsWindow> reasonsShown([](ReasonsWindow* reasons) { reasons->close(); });
    // The search, the message and the reasons window run before this returns.
    Search([&](ReasonsOfferBox* offer) {
      offered = true;
      EXPECT_EQ(offer->windowTitle(), kMsgBoxCaption);
      EXPECT_EQ(offer->TextStatic()->text(), kNoUnitFoundMessage);
      EXPECT_FALSE(offer->Picture().isNull());  // the warning's
      EXPECT_EQ(offer->ReasonsButton()->text(), QStringLiteral("Show Reasons"));
      EXPECT_EQ(offer->OkButton()->text(), QStringLiteral("OK"));
      EXPECT_EQ(offer->focusWidget(), offer->ReasonsButton());
      // Both buttons whole, side by side inside the box.
      const QRect reasons = offer->ReasonsButton()->geometry();
      const QRect ok = offer->OkButton()->geometry();
      EXPECT_LT(reasons.right(), ok.left());
      EXPECT_TRUE(offer->rect().contains(reasons.united(ok)));
      EXPECT_GE(reasons.width(), offer->ReasonsButton()->sizeHint().width());
      c.answer(offer);
    });
    EXPECT_TRUE(offered);
    EXPECT_EQ(reasonsShown.Count(), c.reasonsShown ? 1 : 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.Reasons().Running(); }, 5000));
    EXPECT_EQ(facts.Passes() > passesBefore, c.reasonsShown) << "checks run only when shown";
    window.activateWindow();
  }
}

class ReasonsAfterFoundUnitsTest : public ReasonsWindowTest {
 protected:
  ReasonsAfterFoundUnitsTest() : ReasonsWindowTest(test::FourKindsOfUnits()) {}
};

TEST_F(ReasonsAfterFoundUnitsTest, UnitsFoundBringNoMessageAndNoChecks) {
  std::vector<QString> shown;
  const EachModal<QWidget> modals([&shown](QWidget* modal) {
    shown.push_back(modal->windowTitle());
    if (auto* search = qobject_cast<SearchProgressDialog*>(modal)) {
      QTest::mouseClick(search->CancelButton(), Qt::LeftButton);
    } else {
      modal->close();
    }
  });
  // Whatever follows the search runs before this returns.
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
  EXPECT_EQ(window.Comm().Devices().count, 4);
  EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("Search")});
  EXPECT_EQ(facts.Passes(), 0);
  EXPECT_EQ(reopens, 0);
}

// The window shows every check the doctor makes, each verdict with its finding and each
// problem's fix, in the doctor's words.
TEST_F(ReasonsWindowTest, ShowsEachVerdictWithItsFindingAndFix) {
  struct Case {
    const char* name;
    std::function<void(test::FakeHostFacts&)> arrange;
    // The lines of the checks that are not ok; every other line is.
    std::map<QString, ShownLine> notOk;
    QString summary;
  };
  const Case cases[] = {
      {"a healthy PC", [](test::FakeHostFacts&) {}, {}, "No check found a problem."},
      {"the port held",
       [](test::FakeHostFacts& f) {
         f.sockets = {{"0.0.0.0", 51310, 0, 40}};
         f.holders = {{40, "pid 7 (kzd01-sim)"}};
       },
       {{"port",
         {"problem",
          "port: UDP port 51310 is held by pid 7 (kzd01-sim) on 0.0.0.0; see: ss -uapn 'sport = "
          ":51310'",
          "fix: end that program or use it instead: one program at a time can use port 51310"}},
        {"live search",
         {"cannot tell", "live search: not run: another program holds UDP port 51310", ""}}},
       "1 check found a problem; its fix says what to do. A check that cannot tell says why."},
      {"no way to probe",
       [](test::FakeHostFacts& f) {
         f.probe = {1000, {1000}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01-setting-tool", false,
                    "",   false};
         f.echoSocket.reset();
       },
       {{"probe",
         {"problem",
          "probe: the address probe cannot run, no ICMP socket: group 1000 not in "
          "net.ipv4.ping_group_range (1 0), not root, no cap_net_raw, no echo helper installed; a "
          "new IP address cannot "
          "be checked before it is given to a unit",
          "fix: setcap cap_net_raw+ep /usr/bin/kzd01-setting-tool (as root), or admit the group "
          "to ping sockets: sysctl -w net.ipv4.ping_group_range=\"1000 1000\""}}},
       "1 check found a problem; its fix says what to do."},
      {"a firewall that drops the replies",
       [](test::FakeHostFacts& f) { f.firewall.ruleset = nlohmann::json::parse(kDropRuleset); },
       {{"firewall",
         {"problem",
          "firewall: a unit's reply to UDP port 51310 on sim0 is dropped by table inet kzdwall, "
          "chain input: policy drop; see: nft -a list ruleset",
          "fix: nft insert rule inet kzdwall input udp dport 51310 accept"}}},
       "1 check found a problem; its fix says what to do."},
      // Not root: the firewall's rules cannot be read, and the line says how to get the answer.
      {"rules only root can read",
       [](test::FakeHostFacts& f) { f.firewall.access = FirewallRules::Access::kNeedsRoot; },
       {{"firewall",
         {"cannot tell",
          "firewall: reading the firewall's rules needs root: run sudo kzd01ctl doctor", ""}}},
       "No check found a problem. A check that cannot tell says why."},
      {"nothing received and a problem each",
       [](test::FakeHostFacts& f) {
         f.counts = {};
         f.firewall.ruleset = nlohmann::json::parse(kDropRuleset);
       },
       {{"firewall",
         {"problem",
          "firewall: a unit's reply to UDP port 51310 on sim0 is dropped by table inet kzdwall, "
          "chain input: policy drop; see: nft -a list ruleset",
          "fix: nft insert rule inet kzdwall input udp dport 51310 accept"}},
        {"live search",
         {"problem",
          "live search: sim0: datagrams in 0: accepted 0 (units 0), bad checksum 0, addressed "
          "to another PC 0, answering another request 0, too late 0 (after the pass's 100 ms)",
          "fix: no reply at all: are the units powered and linked to this adapter's segment? "
          "Does the firewall line show a drop?"}}},
       "2 checks found a problem; each fix says what to do."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facts.sockets.clear();
    facts.holders.clear();
    facts.probe = {0,  {0},  PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01-setting-tool", false,
                   "", false};
    facts.echoSocket = EchoSocketKind::kRaw;
    facts.firewall = {};
    facts.firewall.ruleset = nlohmann::json::parse(R"({"nftables": []})");
    facts.counts = {1, 0, 0, 0, 0, 1};
    c.arrange(facts);
    SearchAndShowReasons([&c](ReasonsWindow* reasons) {
      ASSERT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 5000));
      EXPECT_EQ(reasons->Summary()->text(), c.summary);
      const std::vector<ShownLine> shown = test::ShownLines(*reasons);
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown[0], kAdapterLine);
      std::vector<QString> checks;
      for (const ShownLine& line : shown) {
        const QString check = line.finding.section(QLatin1Char(':'), 0, 0);
        checks.push_back(check);
        const auto expected = c.notOk.find(check);
        if (expected != c.notOk.end()) {
          EXPECT_EQ(line, expected->second);
        } else {
          EXPECT_EQ(line.verdict, QStringLiteral("ok")) << line.finding.toStdString();
          EXPECT_EQ(line.fix, QString());
        }
      }
      EXPECT_EQ(checks,
                (std::vector<QString>{"adapter", "port", "probe", "firewall", "live search"}));
      reasons->close();
    });
  }
  EXPECT_EQ(reopens, static_cast<int>(std::size(cases)));
}

// While the checks run, "Check Again" shows disabled and starts nothing; the window closes at
// once by every way there is, the checks stop, and nothing of them reaches the closed window;
// the main window's socket opens again all the same.
TEST_F(ReasonsWindowTest, AHeldCheckEndsCleanlyWhateverComesMeanwhile) {
  struct Case {
    const char* name;
    std::function<void(ReasonsWindow&)> close;
  };
  const Case cases[] = {
      {"Close", [](ReasonsWindow& r) { QTest::mouseClick(r.CloseButton(), Qt::LeftButton); }},
      {"Esc", [](ReasonsWindow& r) { QTest::keyClick(&r, Qt::Key_Escape); }},
      {"close box", [](ReasonsWindow& r) { r.close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int passesBefore = facts.Passes();
    const int reopensBefore = reopens;
    const int stoppedBefore = facts.Stopped();
    facts.Hold();
    ReasonsWindow reasons(&window, window.Reasons());
    std::optional<bool> visibleAfterClose;
    RunReasonsWindow(reasons, [&] {
      ASSERT_TRUE(QTest::qWaitFor([this] { return facts.Keeping(); }, 5000));
      EXPECT_TRUE(reasons.Checking());
      EXPECT_EQ(reasons.Summary()->text(), kCheckingText);
      EXPECT_FALSE(reasons.CheckAgainButton()->isEnabled());
      QTest::mouseClick(reasons.CheckAgainButton(), Qt::LeftButton);
      reasons.CheckAgain();  // however it comes
      EXPECT_EQ(reopens, reopensBefore) << "the socket stays closed while the checks run";
      c.close(reasons);
      visibleAfterClose = reasons.isVisible();
    });
    EXPECT_EQ(visibleAfterClose, false) << "closed at once, under the running checks";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window.Reasons().Running(); }, 5000));
    facts.Release();
    EXPECT_EQ(facts.Stopped(), stoppedBefore + 1);
    EXPECT_EQ(facts.Passes(), passesBefore + 1) << "one run, one adapter";
    EXPECT_EQ(reopens, reopensBefore + 1);
    // Nothing of the ended checks reached the closed window.
    QTest::qWait(50);
    EXPECT_TRUE(reasons.Lines()->toPlainText().isEmpty());
    EXPECT_EQ(reasons.Summary()->text(), kCheckingText);
    window.activateWindow();
  }
}

// Checks that take their time to stop: a search pressed meanwhile waits for them to end and
// for the port to open again, then runs once, however often it was pressed.
TEST_F(ReasonsWindowTest, ASearchPressedWhileClosedChecksEndFollowsThemOnce) {
  facts.Hold(/*deafToStop=*/true);
  SearchAndShowReasons([this](ReasonsWindow* reasons) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return facts.Keeping(); }, 5000));
    reasons->close();
  });
  ASSERT_TRUE(window.Reasons().Running());
  window.activateWindow();

  int reopensAtSearch = -1;
  const EachModal<SearchProgressDialog> searches([&](SearchProgressDialog* search) {
    reopensAtSearch = reopens;
    QTest::mouseClick(search->CancelButton(), Qt::LeftButton);
  });
  // The search finds nothing again; this time the operator leaves it at the message.
  const EachModal<ReasonsOfferBox> offers(
      [](ReasonsOfferBox* offer) { QTest::mouseClick(offer->OkButton(), Qt::LeftButton); });
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
  QTest::qWait(200);
  EXPECT_EQ(searches.Count(), 0) << "no search while the checks hold the port";
  EXPECT_EQ(reopens, 0);

  facts.Release();
  ASSERT_TRUE(QTest::qWaitFor([&offers] { return offers.Count() == 1; }, 5000));
  EXPECT_EQ(reopensAtSearch, 1) << "the search came after the port was back";
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
  QTest::qWait(200);
  EXPECT_EQ(searches.Count(), 1);
  EXPECT_EQ(offers.Count(), 1);
  EXPECT_EQ(facts.Passes(), 1);
}

// The main window's socket that does not open again after the checks is said: in the window
// when it is still open, over the main window when it has closed.
TEST_F(ReasonsWindowTest, APortThatDoesNotOpenAgainIsSaid) {
  reopenWorks = false;
  SearchAndShowReasons([](ReasonsWindow* reasons) {
    ASSERT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 5000));
    EXPECT_TRUE(reasons->Summary()->text().endsWith(QLatin1Char('\n') + kPortNotReopenedMessage))
        << reasons->Summary()->text().toStdString();
    reasons->close();
  });
  EXPECT_EQ(reopens, 1);
  window.activateWindow();

  facts.Hold();
  bool said = false;
  // A plain message box, not the offer that is one too.
  OnModalWhere([](QWidget* modal) { return modal->metaObject() == &MessageBox::staticMetaObject; },
               [&said, this](QWidget* modal) {
                 auto* box = static_cast<MessageBox*>(modal);
                 said = true;
                 EXPECT_EQ(box->TextStatic()->text(), kPortNotReopenedMessage);
                 EXPECT_EQ(box->parentWidget(), &window);
                 box->close();
               });
  SearchAndShowReasons([this](ReasonsWindow* reasons) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return facts.Keeping(); }, 5000));
    reasons->close();
  });
  ASSERT_TRUE(QTest::qWaitFor([&said] { return said; }, 5000));
  facts.Release();
  EXPECT_EQ(reopens, 2);
}

// Keys, names and look as in the other windows: Tab walks the lines and the buttons, Enter
// and Esc close, every control has a name, and the panel is the dark one.
TEST_F(ReasonsWindowTest, KeysNamesAndLookAsTheOtherWindows) {
  SearchAndShowReasons([this](ReasonsWindow* reasons) {
    ASSERT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 5000));
    EXPECT_EQ(reasons->windowTitle(), kReasonsCaption);
    EXPECT_EQ(reasons->size(), ClientSize(kReasonsWindowSize, kDialogFrame));
    const QRect area = window.frameGeometry();
    EXPECT_EQ(reasons->frameGeometry().topLeft(), CentredOver(area, kReasonsWindowSize));

    reasons->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(reasons));
    EXPECT_EQ(QApplication::focusWidget(), reasons->Lines());
    const std::vector<QWidget*> order = {reasons->CheckAgainButton(), reasons->CloseButton(),
                                         reasons->Lines()};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), next);
    }
    // Space on "Check Again" runs the checks again.
    const int passes = facts.Passes();
    reasons->CheckAgainButton()->setFocus();
    QTest::keyClick(reasons->CheckAgainButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([reasons] { return !reasons->Checking(); }, 5000));
    EXPECT_EQ(facts.Passes(), passes + 1);

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(reasons);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(QAccessible::Name), kReasonsCaption);
    QStringList buttons;
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* child = root->child(i);
      if (child == nullptr || child->state().invisible) {
        continue;
      }
      EXPECT_FALSE(child->text(QAccessible::Name).isEmpty()) << "role " << child->role();
      if (child->role() == QAccessible::Button) {
        buttons << child->text(QAccessible::Name);
      }
    }
    EXPECT_EQ(buttons, (QStringList{"Check Again", "Close"}));
    QAccessibleInterface* lines = QAccessible::queryAccessibleInterface(reasons->Lines());
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->text(QAccessible::Name), QStringLiteral("Checks"));

    const QImage image = reasons->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(37, 37, 37));
    const QRect lineArea = reasons->Lines()->geometry();
    EXPECT_EQ(image.pixelColor(lineArea.left() - 1, lineArea.center().y()), QColor(22, 22, 22));
    EXPECT_EQ(image.pixelColor(lineArea.bottomLeft() + QPoint(2, -2)), QColor(59, 59, 59));

    // Enter in the lines closes: "Close" is the default button.
    reasons->Lines()->setFocus();
    QTest::keyClick(reasons->Lines(), Qt::Key_Return);
    EXPECT_FALSE(reasons->isVisible());
  });
  window.activateWindow();
  // Esc closes too, also while the checks run.
  facts.Hold();
  SearchAndShowReasons([this](ReasonsWindow* reasons) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return facts.Keeping(); }, 5000));
    QTest::keyClick(reasons, Qt::Key_Escape);
    EXPECT_FALSE(reasons->isVisible());
  });
  facts.Release();
}

}  // namespace
}  // namespace kzd

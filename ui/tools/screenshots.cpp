// Renders the GUI's windows offscreen into PNG files, to look at them as an operator would:
// the main window empty and after a search of a simulated segment, the search dialog during a
// search, the option dialog during and after a self check, the setting dialog of a unit and
// while it waits for its address probe, a message box of each icon kind, and the message after
// an empty search with the reasons window while it checks and with what it found.
//
//   kzd-screenshots [--desktop] OUTPUT_FOLDER   (run from the project folder, which holds Styles/)
//
// With --desktop the windows are taken from the screen with the frame the window manager drew
// around them, once it has framed them (scripts/screenshots --desktop starts the desktop).
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include "apply_plan_window.h"
#include "echo_reply_match.h"
#include "fake_host_facts.h"
#include "held_probe.h"
#include "held_replies.h"
#include "journal_window.h"
#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "reasons_window.h"
#include "search_progress_dialog.h"
#include "setting_dialog.h"
#include "setting_tool_app.h"
#include "show_msg_box.h"
#include "simulated_segment.h"
#include "skin_manager.h"
#include "table_host_network.h"
#include "window_frame.h"

namespace {

using kzd::test::OnNextModal;

QDir output;
bool allSaved = true;
bool fromScreen = false;

QPixmap Picture(QWidget* window) {
  if (!fromScreen) {
    return window->grab();
  }
  if (!QTest::qWaitFor([window] { return kzd::ReportedFrame(*window).has_value(); }, 3000)) {
    std::fprintf(stderr, "no frame around %s\n", qPrintable(window->windowTitle()));
  }
  // Painted in full after the client area was fitted to the frame.
  QTest::qWait(300);
  const QRect outer = kzd::OuterGeometry(*window, {});
  return window->screen()->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height());
}

void Save(QWidget* window, const QString& name) {
  const QString path = output.filePath(name + QStringLiteral(".png"));
  if (Picture(window).save(path)) {
    std::printf("%s\n", qPrintable(path));
  } else {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    allSaved = false;
  }
}

// Shows a message through the given call and saves the box it opens.
void ShootMessage(const QString& name, const std::function<void()>& show) {
  OnNextModal([name](QWidget* box) {
    Save(box, name);
    box->close();
  });
  show();
}

// Writes `text` to the plan file and opens "Apply Plan…" on it; `shoot` runs in the window
// once its check has answered.
void InApplyWindow(kzd::MainWindow& window, const QString& plan, const QByteArray& text,
                   const std::function<void(kzd::ApplyPlanWindow*)>& shoot) {
  QFile file(plan);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(plan));
    allSaved = false;
    return;
  }
  file.close();
  kzd::test::OnNextModalOf<kzd::ApplyPlanWindow>([&shoot](kzd::ApplyPlanWindow* apply) {
    (void)QTest::qWaitFor(
        [apply] { return apply->CurrentStage() != kzd::ApplyPlanWindow::Stage::kChecking; });
    shoot(apply);
    apply->close();
  });
  window.ApplyPlanAction()->trigger();
}

// The list's menu, then a plan made from the exported list: refused, its changes, being
// applied and applied.
void ShootListActions(kzd::MainWindow& window, const QString& exported, const QString& plan) {
  window.List().SelectOnly(0);
  window.UpdateSelection();
  kzd::test::OnNextPopup([](QWidget* menu) {
    QTest::qWait(100);
    Save(menu, QStringLiteral("list-menu"));
    menu->close();
  });
  const QRect row = window.List().visualRect(window.List().model()->index(0, kzd::kColumnName));
  QTest::mouseClick(window.List().viewport(), Qt::RightButton, {}, row.center());

  window.ExportAction()->trigger();
  QFile file(exported);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "no exported list in %s\n", qPrintable(exported));
    allSaved = false;
    return;
  }
  const QByteArray list = file.readAll();
  QByteArray refused = list;
  refused.replace("10.250.77.12,", "10.250.77.312,");
  InApplyWindow(window, plan, refused, [](kzd::ApplyPlanWindow* apply) {
    QTest::qWait(100);
    Save(apply, QStringLiteral("apply-plan-refused"));
  });
  QByteArray renamed = list;
  renamed.replace("\r\nHall A,", "\r\nFOYER,").replace("\r\nBooth,", "\r\nFOH BOOTH,");
  InApplyWindow(window, plan, renamed, [](kzd::ApplyPlanWindow* apply) {
    QTest::qWait(100);
    Save(apply, QStringLiteral("apply-plan-changes"));
    QTest::mouseClick(apply->ApplyButton(), Qt::LeftButton);
    QTest::qWait(400);
    Save(apply, QStringLiteral("apply-plan-applying"));
    // The list is searched again once the units are set, over this window.
    (void)QTest::qWaitFor(
        [apply] { return apply->CurrentStage() == kzd::ApplyPlanWindow::Stage::kApplied; }, 30000);
    (void)QTest::qWaitFor([apply] { return QApplication::activeModalWidget() == apply; }, 30000);
    QTest::qWait(100);
    Save(apply, QStringLiteral("apply-plan-applied"));
  });
  QFile::remove(exported);
  QFile::remove(plan);
}

}  // namespace

// `--grab-window ID FILE`: the client area of another program's window, as the X server shows
// it now (scripts/screenshots --demo takes the GUI running on the demo's LAN this way).
int GrabWindow(const char* id, const char* file) {
  bool number = false;
  const WId window = QString::fromLatin1(id).toULongLong(&number, 0);
  if (!number) {
    std::fprintf(stderr, "not a window id: %s\n", id);
    return 2;
  }
  if (!QGuiApplication::primaryScreen()->grabWindow(window).save(QString::fromLocal8Bit(file))) {
    std::fprintf(stderr, "cannot write %s\n", file);
    return 1;
  }
  std::printf("%s\n", file);
  return 0;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--grab-window") == 0) {
    return GrabWindow(argv[2], argv[3]);
  }
  fromScreen = argc == 3 && std::strcmp(argv[1], "--desktop") == 0;
  if (argc != (fromScreen ? 3 : 2)) {
    std::fprintf(stderr, "usage: %s [--desktop] OUTPUT_FOLDER | --grab-window ID FILE\n", argv[0]);
    return 2;
  }
  const char* folder = argv[argc - 1];
  output = QDir(QString::fromLocal8Bit(folder));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", folder);
    return 1;
  }
  kzd::SkinManager::Instance().SetApplyOptions(kzd::kSkinApplyOptions);
  if (!kzd::SkinManager::Instance().LoadSkin(QDir::currentPath() + kzd::kSkinSubfolder,
                                             kzd::kSkinScheme)) {
    std::fprintf(stderr, "warning: no skin under %s; normal look\n",
                 qPrintable(QDir::currentPath()));
  }

  kzd::test::TableHostNetwork hostNetwork("10.250.77.1", "255.255.255.0",
                                          {0x02, 0x00, 0x00, 0x00, 0x00, 0x01});
  kzd::test::SimulatedSegment segment(kzd::test::FourKindsOfUnits());
  // Replies and the address probe are held back for the windows that wait.
  kzd::test::HeldReplies held(segment);
  kzd::test::HeldProbe probe;
  // The reasons' checks find what a PC behind a drop-by-default firewall shows.
  kzd::test::FakeHostFacts facts;
  facts.firewall.ruleset = nlohmann::json::parse(R"({"nftables": [
    {"chain": {"family": "inet", "table": "kzdwall", "name": "input", "type": "filter",
               "hook": "input", "prio": 0, "policy": "drop"}}]})");
  facts.counts = {};
  // The list's actions ask for these files; settings are written through the segment itself.
  const QString exported = output.filePath(QStringLiteral("units.csv"));
  const QString plan = output.filePath(QStringLiteral("venue.csv"));
  kzd::MainWindow window(kzd::MainWindowLinks{&held,
                                              &hostNetwork,
                                              {},
                                              probe.Probe(),
                                              &held,
                                              {},
                                              {&facts, [] { return true; }},
                                              [&](QWidget*, kzd::FileChoice choice) {
                                                return choice == kzd::FileChoice::kExportList
                                                           ? exported
                                                           : plan;
                                              },
                                              &segment});
  window.show();
  QTest::qWait(100);
  Save(&window, QStringLiteral("main-window-empty"));

  // The search dialog mid-search; the search then runs to its end.
  OnNextModal([](QWidget* search) {
    QTimer::singleShot(2300, search, [search] { Save(search, QStringLiteral("search-dialog")); });
  });
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
  QTest::qWait(100);
  Save(&window, QStringLiteral("main-window-after-search"));

  window.List().SelectOnly(1);
  window.List().setFocus();
  QTest::qWait(100);
  Save(&window, QStringLiteral("main-window-unit-selected"));

  OnNextModal([&held](QWidget* modal) {
    auto* option = qobject_cast<kzd::OptionDialog*>(modal);
    if (option == nullptr) {
      modal->close();
      return;
    }
    held.Hold();
    option->RunSelfCheck();
    QTest::qWait(100);
    Save(option, QStringLiteral("option-dialog-self-check-running"));
    held.Release();
    (void)QTest::qWaitFor([option] { return option->LedButton()->isEnabled(); });
    QTest::qWait(100);
    Save(option, QStringLiteral("option-dialog-self-check"));
    option->close();
  });
  window.OnOption();

  // The setting dialog of a row's unit, closed without setting anything.
  const auto shootSetting = [&window](int row, const QString& name) {
    window.List().SelectOnly(row);
    window.UpdateSelection();
    OnNextModal([name](QWidget* setting) {
      QTest::qWait(100);
      Save(setting, name);
      setting->close();
    });
    QTest::mouseClick(window.SettingButton(), Qt::LeftButton);
  };
  shootSetting(0, QStringLiteral("setting-dialog-newer-unit"));  // newer firmware, Europe
  shootSetting(1, QStringLiteral("setting-dialog-older-unit"));  // older firmware, JAB/JB

  // Waiting for the probe of a new address, which the operator then cancels.
  window.List().SelectOnly(0);
  window.UpdateSelection();
  OnNextModal([&probe](QWidget* modal) {
    auto* setting = qobject_cast<kzd::SettingDialog*>(modal);
    if (setting == nullptr) {
      modal->close();
      return;
    }
    QLineEdit* octet = setting->OctetEdit(3);
    octet->setFocus();
    octet->selectAll();
    QTest::keyClicks(octet, QStringLiteral("99"));
    QTest::keyClick(octet, Qt::Key_Return);
    QTest::qWait(100);
    Save(setting, QStringLiteral("setting-dialog-probe-wait"));
    setting->reject();
    if (probe.answer) {
      probe.Answer(kzd::kProbeFree);
    }
  });
  QTest::mouseClick(window.SettingButton(), Qt::LeftButton);

  ShootListActions(window, exported, plan);

  // The journal of settings, with two settings recorded in a journal of its own.
  {
    const QString path = output.filePath(QStringLiteral("journal.jsonl"));
    QFile::remove(path);
    kzd::Journal journal(path.toStdString());
    journal.Append({"2026-12-14T13:05:09+0100",
                    "eth1",
                    "00:00:5E:00:53:11",
                    "Hall A",
                    {{"Name", "Hall A", "HALL B"}, {"IP Address", "10.250.77.11", "10.250.77.99"}},
                    "completed",
                    "The setting is completed"});
    journal.Append({"2026-12-14T13:06:40+0100",
                    "eth1",
                    "00:00:5E:00:53:12",
                    "Stage left",
                    {{"Remote CH", "CH14", "Custom CH19"}},
                    "failed",
                    "The setting is failed. Remote setting error"});
    kzd::JournalWindow log(&window, journal);
    log.show();
    QTest::qWait(100);
    Save(&log, QStringLiteral("journal-window"));
    QFile::remove(path);
  }

  ShootMessage(QStringLiteral("msgbox-16-failure"),
               [&window] { kzd::ShowMsgBox(kzd::kSharedIpMessage, &window, 16); });
  ShootMessage(QStringLiteral("msgbox-32-question"), [&window] {
    kzd::ShowMsgBox(QStringLiteral("A question no caller asks."), &window, 32);
  });
  ShootMessage(QStringLiteral("msgbox-48-warning"), [&window] {
    kzd::ShowMsgBox(
        QStringLiteral("Subnetmask Error\nYou entered an invalid subnet mask. The subnet "
                       "mask has to be\ncontiguous. Please enter a valid mask."),
        &window, 48);
  });
  ShootMessage(QStringLiteral("msgbox-64-information"), [&window] {
    kzd::ShowMsgBox(QStringLiteral("The setting is completed"), &window, 64);
  });
  ShootMessage(QStringLiteral("msgbox-0-no-picture"), [&window] {
    kzd::ShowMsgBox(QStringLiteral("A message without a picture."), &window, 0);
  });
  ShootMessage(QStringLiteral("target-tx-warning"),
               [&window] { kzd::ShowTargetTxWarning(&window); });

  // After an empty search: the message, then the reasons while they are checked and after.
  ShootMessage(QStringLiteral("reasons-offer"),
               [&window] { kzd::OfferReasons(&window, window.Reasons()); });
  const auto shootReasons = [&window, &facts](const QString& name, bool whileChecking) {
    kzd::ReasonsWindow reasons(&window, window.Reasons());
    OnNextModal([&facts, &reasons, name, whileChecking](QWidget*) {
      if (whileChecking) {
        (void)QTest::qWaitFor([&facts] { return facts.Keeping(); });
        QTest::qWait(100);
        Save(&reasons, name + QStringLiteral("-checking"));
        facts.Release();
      }
      (void)QTest::qWaitFor([&reasons] { return !reasons.Checking(); }, 5000);
      QTest::qWait(100);
      Save(&reasons, name);
      reasons.close();
    });
    reasons.exec();
    (void)QTest::qWaitFor([&window] { return !window.Reasons().Running(); }, 5000);
  };
  facts.Hold();
  shootReasons(QStringLiteral("reasons-window-firewall"), true);
  // Not root: the firewall's rules cannot be read, and the window says how to get the answer.
  facts.firewall.access = kzd::FirewallRules::Access::kNeedsRoot;
  shootReasons(QStringLiteral("reasons-window-not-root"), false);
  return allSaved ? 0 : 1;
}

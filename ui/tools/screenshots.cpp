// Renders the GUI's windows offscreen into PNG files, to look at them as an operator would:
// the main window empty and after a search of a simulated segment, the search dialog during a
// search, the option dialog after a self check, the setting dialog of a unit, and a message
// box of each icon kind.
//
//   kzd-screenshots OUTPUT_FOLDER        (run from the project folder, which holds Styles/)
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "main_window.h"
#include "message_box.h"
#include "modal_watch.h"
#include "option_dialog.h"
#include "search_progress_dialog.h"
#include "setting_tool_app.h"
#include "show_msg_box.h"
#include "simulated_segment.h"
#include "skin_manager.h"
#include "table_host_network.h"

namespace {

using kzd::test::OnNextModal;

QDir output;
bool allSaved = true;

void Save(QWidget* window, const QString& name) {
  const QString path = output.filePath(name + QStringLiteral(".png"));
  if (window->grab().save(path)) {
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  output = QDir(QString::fromLocal8Bit(argv[1]));
  if (!output.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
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
  kzd::MainWindow window(kzd::MainWindowLinks{&segment, &hostNetwork, {}, {}});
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

  OnNextModal([](QWidget* modal) {
    auto* option = qobject_cast<kzd::OptionDialog*>(modal);
    if (option == nullptr) {
      modal->close();
      return;
    }
    option->RunSelfCheck();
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
  return allSaved ? 0 : 1;
}

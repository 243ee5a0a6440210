#include "setting_tool_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmapCache>
#include <cstdio>
#include <cstdlib>

#include "bench_run.h"
#include "main_window.h"
#include "raise_server.h"
#include "skin_manager.h"
#include "tool_command_line.h"

namespace kzd {

SettingToolApp::SettingToolApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}

SettingToolApp::~SettingToolApp() = default;

int SettingToolApp::Run() {
  return ShutDown(StartUp());
}

int SettingToolApp::StartUp() {
  // A second copy ends before it makes any window or message.
  applicationName_ = SingleInstanceLock::ExecutableName(argc_ > 0 ? argv_[0] : nullptr);
  const SingleInstanceLock::Result lock = instanceLock_.Acquire(applicationName_);
  if (lock == SingleInstanceLock::Result::kAlreadyRunning) {
    // The operator wants the tool: the running copy comes to the front instead.
    SingleInstanceLock::AskRunningCopyToRaise(applicationName_);
    return kExitDone;
  }

  app_ = std::make_unique<QApplication>(argc_, argv_);
  QPixmapCache::setCacheLimit(kPictureCacheKb);
  QCoreApplication::setApplicationName(QString::fromStdString(applicationName_));

  QCoreApplication::setOrganizationName(QStringLiteral("Veskaro"));

  // The working directory's skin, else the installed one; without either, the normal look.
  SkinManager& skin = SkinManager::Instance();
  skin.SetApplyOptions(kSkinApplyOptions);
  const QString skinFolder = FindSkinFolder(QDir::currentPath(), QStringLiteral(KZD_DATA_DIR));
  if (!skinFolder.isEmpty()) {
    skin.LoadSkin(skinFolder, kSkinScheme);
  }
  // Which skin a run got, for checks of an installed or relocated tool; it only tells.
  if (const char* report = std::getenv("KZD_REPORT_SKIN"); report != nullptr && report[0] == '1') {
    std::fprintf(stderr, "%s: skin %s\n", applicationName_.c_str(),
                 skin.IsLoaded() ? qPrintable(skin.Folder()) : "none");
  }

  // --help and --version were answered before the lock (main.cpp, tool_command_line.h).
  QCommandLineParser parser;
  // Described in ToolHelpText().
  const QCommandLineOption interfaceOption(QStringLiteral("interface"), QString(),
                                           QStringLiteral("name"));
  parser.addOption(interfaceOption);
  // For scripts/bench only: time an idle spell of <ms> or one search, or run <rounds> of
  // search and setting, then close.
  QCommandLineOption benchIdleOption(QStringLiteral("bench-idle"), QString(), QStringLiteral("ms"));
  QCommandLineOption benchSearchOption(QStringLiteral("bench-search"));
  QCommandLineOption benchSoakOption(QStringLiteral("bench-soak"), QString(),
                                     QStringLiteral("rounds"));
  for (QCommandLineOption* option : {&benchIdleOption, &benchSearchOption, &benchSoakOption}) {
    option->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(*option);
  }
  if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
    const QString error =
        parser.errorText().isEmpty()
            ? QStringLiteral("Unexpected argument: ") + parser.positionalArguments().constFirst()
            : parser.errorText();
    std::fprintf(stderr, "%s: %s\n%s", applicationName_.c_str(), qPrintable(error),
                 ToolUsageText());
    return kExitUsage;
  }

  MainWindowLinks links;
  links.interfaceName = parser.value(interfaceOption).toStdString();
  MainWindow mainWindow(links);
  if (!mainWindow.InterfaceProblem().empty()) {
    std::fprintf(stderr, "%s: %s\n", applicationName_.c_str(),
                 mainWindow.InterfaceProblem().c_str());
    return kExitUsage;
  }
  bool idleMsValid = false;
  const int idleMs = parser.value(benchIdleOption).toInt(&idleMsValid);
  if (parser.isSet(benchIdleOption) && (!idleMsValid || idleMs < 0)) {
    std::fprintf(stderr, "--bench-idle takes milliseconds\n");
    return kExitUsage;
  }
  bool roundsValid = false;
  const int rounds = parser.value(benchSoakOption).toInt(&roundsValid);
  if (parser.isSet(benchSoakOption) && (!roundsValid || rounds <= 0)) {
    std::fprintf(stderr, "--bench-soak takes a number of rounds\n");
    return kExitUsage;
  }
  if (parser.isSet(benchSoakOption)) {
    new BenchRun(mainWindow, BenchRun::Kind::kSoak, rounds);
  } else if (parser.isSet(benchSearchOption)) {
    new BenchRun(mainWindow, BenchRun::Kind::kSearch, 0);
  } else if (parser.isSet(benchIdleOption)) {
    new BenchRun(mainWindow, BenchRun::Kind::kIdle, idleMs);
  }
  const RaiseServer raiseServer(
      lock == SingleInstanceLock::Result::kAcquired
          ? QString::fromStdString(SingleInstanceLock::RaiseSocketPath(applicationName_))
          : QString(),
      [&mainWindow] { BringToFront(mainWindow); });
  mainWindow.exec();
  return kExitDone;
}

int SettingToolApp::ShutDown(int status) {
  app_.reset();
  return status;
}

}  // namespace kzd

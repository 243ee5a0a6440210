#include "kzd01_settingtool_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

#include "bench_run.h"
#include "kzd01_settingtool_dlg.h"
#include "skin_manager.h"
#include "socket_startup.h"

namespace kzd {
namespace {

// The standard message box of start-up failures; the skin is not loaded yet at that point.
void ShowStartupFailure(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

CKZD01settingtoolApp::CKZD01settingtoolApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}

CKZD01settingtoolApp::~CKZD01settingtoolApp() = default;

int CKZD01settingtoolApp::Run() {
  return ExitInstance(InitInstance());
}

// Start-up steps without a counterpart here: common-control classes, control containers and
// OLE/COM/GDI+ start-up have nothing to initialise, and Qt itself handles DPI awareness. What
// remains runs in the original order.
int CKZD01settingtoolApp::InitInstance() {
  // A second copy ends before it makes any window or message.
  applicationName_ = CSingleInstanceLock::ExecutableName(argc_ > 0 ? argv_[0] : nullptr);
  if (instanceLock_.Acquire(applicationName_) == CSingleInstanceLock::Result::kAlreadyRunning) {
    return kExitDone;
  }

  app_ = std::make_unique<QApplication>(argc_, argv_);
  QCoreApplication::setApplicationName(QString::fromStdString(applicationName_));

  if (StartSockets(kSocketsVersion) != kSocketsVersion) {
    ShowStartupFailure(QCoreApplication::applicationName(), kStartupSocketsFailed);
    return kExitStartupFailed;
  }

  QCoreApplication::setOrganizationName(QStringLiteral("Veskaro"));

  // The skin lies under the working directory, not the program's folder; started elsewhere,
  // the tool runs with the normal look.
  CSkinManager& skin = CSkinManager::Instance();
  skin.SetApplyOptions(kSkinApplyOptions);
  skin.LoadSkin(QDir::currentPath() + kSkinSubfolder, kSkinScheme);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Finds and configures KZD-01 units."));
  parser.addHelpOption();
  const QCommandLineOption interfaceOption(QStringLiteral("interface"),
                                           QStringLiteral("Use the network adapter <name>."),
                                           QStringLiteral("name"));
  parser.addOption(interfaceOption);
  // For scripts/bench only: time an idle spell of <ms> or one search, then close.
  QCommandLineOption benchIdleOption(QStringLiteral("bench-idle"), QString(), QStringLiteral("ms"));
  QCommandLineOption benchSearchOption(QStringLiteral("bench-search"));
  for (QCommandLineOption* option : {&benchIdleOption, &benchSearchOption}) {
    option->setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(*option);
  }
  if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
    return kExitUsage;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fprintf(stdout, "%s", qPrintable(parser.helpText()));
    return kExitDone;
  }

  MainWindowLinks links;
  links.interfaceName = parser.value(interfaceOption).toStdString();
  CKZD01settingtoolDlg mainWindow(links);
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
  if (parser.isSet(benchSearchOption)) {
    new CBenchRun(mainWindow, CBenchRun::Kind::kSearch, 0);
  } else if (parser.isSet(benchIdleOption)) {
    new CBenchRun(mainWindow, CBenchRun::Kind::kIdle, idleMs);
  }
  mainWindow.exec();
  return kExitDone;
}

int CKZD01settingtoolApp::ExitInstance(int status) {
  app_.reset();
  return status;
}

}  // namespace kzd

// The main window's list actions: its context menu and keys, "Export List…", "Apply Plan…",
// "Blink LED" and "Setting Log…".
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>

#include "apply_plan_window.h"
#include "journal_window.h"
#include "main_window.h"
#include "option_operations.h"
#include "show_msg_box.h"
#include "unit_listing.h"
#include "unit_row_view.h"

namespace kzd {

namespace {

// A plan is a list of at most a few hundred units; anything far larger is not one.
constexpr qint64 kMaxPlanBytes = 4 * 1024 * 1024;

// The key is shown in the menu after the tab; MainWindow::ListActionOfKey reads it.
QAction* AddAction(MainWindow& window, const QString& text, Qt::Key key,
                   void (MainWindow::*slot)()) {
  // The text comes out in the platform's own notation for Ctrl plus the key. It is only a label,
  // since no shortcut is set on the action and Qt will not trigger it by itself.
  const QString keyText = QKeySequence(Qt::CTRL | key).toString(QKeySequence::NativeText);
  auto* action = new QAction(text + QLatin1Char('\t') + keyText, &window);
  // Holds the bare key without Ctrl, because ListActionOfKey checks the modifiers separately and
  // compares only this number.
  action->setData(static_cast<int>(key));
  QObject::connect(action, &QAction::triggered, &window, slot);
  return action;
}

// Decides the export format. "units.JSON" gives JSON; any other ending, or none, gives CSV.
bool IsJsonPath(const QString& path) {
  return path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
}

}  // namespace

void MainWindow::SetUpListActions() {
  exportAction_ =
      AddAction(*this, QStringLiteral("Export List…"), Qt::Key_E, &MainWindow::OnExportList);
  applyPlanAction_ =
      AddAction(*this, QStringLiteral("Apply Plan…"), Qt::Key_O, &MainWindow::OnApplyPlan);
  blinkAction_ = AddAction(*this, QStringLiteral("Blink LED"), Qt::Key_B, &MainWindow::OnBlinkLed);
  settingLogAction_ =
      AddAction(*this, QStringLiteral("Setting Log…"), Qt::Key_L, &MainWindow::OnSettingLog);
  // Must come after all four actions exist, since EnableListActions tests only the first of them
  // for null.
  EnableListActions();
}

QAction* MainWindow::ListActionOfKey(int key, Qt::KeyboardModifiers modifiers) const {
  // The modifiers must be Ctrl and nothing else, so Ctrl+Shift+E matches no action.
  if (modifiers != Qt::ControlModifier) {
    return nullptr;
  }
  for (QAction* action : {exportAction_, applyPlanAction_, blinkAction_, settingLogAction_}) {
    if (action->data().toInt() == key) {
      return action;
    }
  }
  return nullptr;
}

void MainWindow::EnableListActions() {
  // The first action made stands for all four: while it is null there is nothing to switch on or
  // off yet.
  if (exportAction_ == nullptr) {
    return;
  }
  const bool idle = !blinking_;
  const bool listed = comm_->Devices().count > 0;
  exportAction_->setEnabled(idle && listed);
  applyPlanAction_->setEnabled(idle && listed);
  // Blink follows the "Setting" button, so it needs a selected unit row, whereas export and apply
  // need only a list that is not empty.
  blinkAction_->setEnabled(idle && settingButton_->isEnabled());
  settingLogAction_->setEnabled(idle);
}

void MainWindow::ShowListMenu(const QPoint& globalPosition) {
  // The device count and the selection may have changed since the last call, so the states are
  // brought up to date before the menu shows them.
  EnableListActions();
  QMenu menu(this);
  menu.setAccessibleName(QStringLiteral("Found units actions"));
  menu.addAction(blinkAction_);
  menu.addSeparator();
  menu.addAction(exportAction_);
  menu.addAction(applyPlanAction_);
  menu.addSeparator();
  menu.addAction(settingLogAction_);
  menu.exec(globalPosition);
}

QPoint MainWindow::ListMenuPosition() const {
  const int row = list_->SelectedRow();
  // The rectangle is in viewport coordinates, which is why the result is mapped through the
  // viewport and not the list. With no row selected the one-pixel fallback gives the point (0, 0),
  // the viewport's top left.
  QRect place = row >= 0 ? list_->visualRect(list_->model()->index(row, kColumnName)) : QRect();
  if (!place.isValid()) {
    place = QRect(0, 0, 1, 1);
  }
  return list_->viewport()->mapToGlobal(place.bottomLeft());
}

QString MainWindow::ChooseFile(FileChoice choice) {
  // An action that is off asks for nothing (its key is read even then).
  if (!(choice == FileChoice::kExportList ? exportAction_ : applyPlanAction_)->isEnabled()) {
    return {};
  }
  // Asked only after the enabled check, so a chooser handed in through the links meets the same
  // condition as the file dialogs.
  if (chooseFile_) {
    return chooseFile_(this, choice);
  }
  // Qt's own dialogs: the same keys and look on every desktop, and no portal to wait for.
  const QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
  if (choice == FileChoice::kExportList) {
    return QFileDialog::getSaveFileName(
        this, QStringLiteral("Export List"), QStringLiteral("kzd01-units.csv"),
        QStringLiteral("CSV (*.csv);;JSON (*.json)"), nullptr, options);
  }
  return QFileDialog::getOpenFileName(this, QStringLiteral("Apply Plan"), QString(),
                                      QStringLiteral("Plans (*.csv *.json);;All files (*)"),
                                      nullptr, options);
}

void MainWindow::OnExportList() {
  const QString path = ChooseFile(FileChoice::kExportList);
  if (path.isEmpty()) {
    return;
  }
  // Only the JSON text gets a line end added here; the CSV text is written as it is returned.
  const std::string text = IsJsonPath(path) ? SearchJson(*list_, comm_->Devices()) + "\n"
                                            : SearchCsv(*list_, comm_->Devices());
  // Written whole or not at all: a file that was there stays as it was on a failure.
  QSaveFile file(path);
  // The tests run in order and stop at the first failure, so commit, which puts the new file in
  // place, is reached only after every byte was accepted.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    ShowMsgBox(
        QStringLiteral("The list could not be written to %1:\n%2").arg(path, file.errorString()),
        this, kMsgFailure);
  }
}

void MainWindow::OnApplyPlan() {
  const QString path = ChooseFile(FileChoice::kOpenPlan);
  if (path.isEmpty()) {
    return;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMsgBox(QStringLiteral("The plan %1 could not be read:\n%2").arg(path, file.errorString()),
               this, kMsgFailure);
    return;
  }
  // A file of exactly 4194304 bytes still passes; one byte more is refused before anything is
  // read.
  if (file.size() > kMaxPlanBytes) {
    ShowMsgBox(QStringLiteral("%1 is too large for a plan.").arg(path), this, kMsgFailure);
    return;
  }
  // The read has a bound of its own, so memory use stays limited even if the file grows after the
  // size check.
  const QByteArray bytes = file.read(kMaxPlanBytes + 1);
  // The callback refers to the window being built here, so that a search started from it shows its
  // progress over that window. The reference is good only until this function returns.
  ApplyPlanWindow window(this, *comm_, *list_,
                         {settingPort_ != nullptr ? settingPort_ : &comm_->OwnSocket(),
                          &probeDeadline_, &journal_, [&] { SearchUnits(&window); }});
  window.CheckPlanText(bytes.toStdString(), QFileInfo(path).fileName());
  window.exec();
}

void MainWindow::OnBlinkLed() {
  // The flag is tested as well as the action, whose state is only as fresh as the last
  // EnableListActions.
  if (!blinkAction_->isEnabled() || blinking_) {
    return;
  }
  const DeviceNode* unit = SelectedUnit(*comm_, *list_);
  if (unit == nullptr) {
    return;
  }
  if (comm_->Devices().IsIpShared(unit->ipAddress)) {
    ShowMsgBox(kSharedIpMessage, this, kMsgFailure);
    return;
  }
  // The unit is fixed now: a row picked meanwhile is not the one that blinks.
  auto row = std::make_shared<UnitRowView>(*list_, unit->number);
  blinking_ = true;
  searchButton_->setEnabled(false);
  EnableUnitButtons(false);
  setCursor(Qt::BusyCursor);
  // The rest runs from callbacks, and each way out has to reach EndBlink, or the search button
  // stays disabled and the busy cursor stays on. The unreachable case calls it before the message,
  // so the window is back to normal while the box is open.
  IsUnitReachable(*comm_, *unit, [this, row](bool reachable) {
    if (!reachable) {
      EndBlink();
      ShowMsgBox(QString::fromWCharArray(kUnreachableUnitMessage), this, kMsgFailure);
      return;
    }
    BlinkPowerLed(*comm_, *row, [this] { EndBlink(); });
  });
}

void MainWindow::EndBlink() {
  // Cleared first, because EnableListActions keeps all four actions off while it is set.
  blinking_ = false;
  unsetCursor();
  searchButton_->setEnabled(true);
  UpdateSelection();
  if (closeAfterBlink_) {
    closeAfterBlink_ = false;
    // Carries out the close that was put off during the blink. It calls the base class directly,
    // past this class's own reject.
    QDialog::reject();
  }
}

void MainWindow::OnSettingLog() {
  // The log needs no units, so this action is off only while a blink runs.
  if (!settingLogAction_->isEnabled()) {
    return;
  }
  JournalWindow window(this, journal_);
  window.exec();
}

}  // namespace kzd

/*
 * Takes one plan through a modal dialog: its text is read, checked against the units found, shown
 * as a table of changes, and written only once Apply is pressed. The current stage decides which
 * buttons show and what Cancel does, and one table is refilled for refusals, changes and progress.
 * Units of the check, jobs and table rows have separate indexes, joined by jobs_.jobOf and
 * rowOfJob_. Answers that can arrive after the window is gone carry a copy of alive_ and test it
 * first. When the runner has finished, the journal is written, the runner and the check are
 * dropped, and the list is refreshed.
 */
#include "apply_plan_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "address_text.h"
#include "applied_report.h"
#include "panel_look.h"
#include "record_table.h"
#include "setting_runner.h"
#include "window_boxes.h"

namespace kzd {

namespace {

// The columns while applying.
enum UnitColumn : int { kUnitMac, kUnitName, kUnitProgress, kUnitOutcome, kUnitMessage };

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

QStringList Headings(std::initializer_list<const char*> texts) {
  QStringList labels;
  for (const char* text : texts) {
    labels << QString::fromLatin1(text);
  }
  return labels;
}

}  // namespace

ApplyPlanWindow::ApplyPlanWindow(QWidget* parent, UnitLink& comm, DeviceListView& list,
                                 ApplyPlanLinks links)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      comm_(comm),
      list_(list),
      links_(std::move(links)),
      table_(new QTableWidget(this)),
      status_(new QLabel(this)),
      applyButton_(new QPushButton(QStringLiteral("Apply"), this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      closeButton_(new QPushButton(QStringLiteral("Close"), this)) {
  setWindowTitle(QStringLiteral("Apply Plan"));
  setModal(true);
  setFont(PanelFont());
  UseWindowBoxes(*this, WindowBoxes::kMainWindow);
  resize(900, 400);

  SetUpRecordTable(*table_, QStringLiteral("Plan"));
  SetUpStatusLine(*status_, QStringLiteral("Plan status"));
  status_->setWordWrap(true);
  for (QPushButton* button : {applyButton_, cancelButton_, closeButton_}) {
    button->setFont(PanelFont());
  }
  auto* buttons = new QHBoxLayout;
  // The stretch gives the status line all spare width and keeps the buttons at the right edge.
  buttons->addWidget(status_, 1);
  buttons->addWidget(applyButton_);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  // Inside the panel's bevel.
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(applyButton_, &QPushButton::clicked, this, &ApplyPlanWindow::Apply);
  connect(cancelButton_, &QPushButton::clicked, this, &ApplyPlanWindow::Cancel);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  // Gives the buttons a defined state before CheckPlanText brings a plan; Apply stays hidden.
  ShowStage(Stage::kChecking);
}

ApplyPlanWindow::~ApplyPlanWindow() {
  *alive_ = false;
  if (stage_ == Stage::kChecking && links_.probeDeadline != nullptr) {
    // Only when the program ends under the probe: the check refers to this window's plan.
    links_.probeDeadline->Cancel();
  }
  // Set from Apply until OnFinished, so a window closed in another stage has no runner to abandon.
  if (runner_) {
    runner_->Abandon();
  }
}

// Also called with the stage unchanged, to show a new value of closeWhenChecked_ or stopping_.
// Those flags and jobs_ must be set before the call, as the buttons are derived from them.
void ApplyPlanWindow::ShowStage(Stage stage) {
  stage_ = stage;
  const bool checking = stage == Stage::kChecking;
  const bool applying = stage == Stage::kApplying;
  applyButton_->setVisible(stage == Stage::kConfirming);
  // A plan that changes nothing leaves Apply visible but disabled, and Cancel then becomes the
  // default button.
  applyButton_->setEnabled(stage == Stage::kConfirming && !jobs_.jobs.empty());
  cancelButton_->setVisible(checking || applying || stage == Stage::kConfirming);
  // Once a cancel has been asked for, the button stays in place but greyed until the check or the
  // running units have ended.
  cancelButton_->setEnabled(!(checking && closeWhenChecked_) && !(applying && stopping_));
  closeButton_->setVisible(stage == Stage::kRefused || stage == Stage::kApplied);
  QPushButton* preferred = stage == Stage::kConfirming && applyButton_->isEnabled() ? applyButton_
                           : closeButton_->isVisible()                              ? closeButton_
                                                                                    : cancelButton_;
  preferred->setDefault(true);
  preferred->setFocus(Qt::OtherFocusReason);
  // WA_SetCursor tells whether the window has a cursor of its own, so the cursor is touched only
  // when going into or out of a busy stage.
  if ((checking || applying) != testAttribute(Qt::WA_SetCursor)) {
    checking || applying ? setCursor(Qt::BusyCursor) : unsetCursor();
  }
}

void ApplyPlanWindow::CheckPlanText(const std::string& text, const QString& planName) {
  planName_ = planName;
  setWindowTitle(QStringLiteral("Apply Plan - ") + planName);
  // Held in a member because the check goes on referring to the plan until it answers.
  plan_ = ReadPlan(text);
  // Faults in the text itself end here, before CheckPlan is called, so there are no refused rows
  // to pass.
  if (!plan_.refusals.empty()) {
    ShowRefusals(plan_, {});
    return;
  }
  status_->setText(QStringLiteral("Checking the plan against the units found…"));
  // Set before CheckPlan, whose answer may arrive inside the call and move the stage on; setting
  // it afterwards would put the window back to checking.
  ShowStage(Stage::kChecking);
  // The answer may come at once, or after the probe of the new addresses.
  CheckPlan(plan_, comm_, *links_.probeDeadline, list_, [this, alive = alive_](PlanCheck check) {
    if (*alive) {
      OnChecked(std::move(check));
    }
  });
}

void ApplyPlanWindow::OnChecked(PlanCheck check) {
  // A cancel during the check outranks its answer, whatever that is. The base class is called
  // directly, since this class's reject() goes to Cancel, which in this stage would only wait
  // again.
  if (closeWhenChecked_) {
    QDialog::reject();
    return;
  }
  if (!check.refusals.empty()) {
    ShowRefusals(plan_, check.refusedRows);
    return;
  }
  // Stored first, because the jobs are made from the stored check and ShowChanges reads both.
  check_ = std::move(check);
  jobs_ = JobsOf(*check_);
  ShowChanges();
}

void ApplyPlanWindow::ShowRefusals(const Plan& plan, const std::vector<RowRefusal>& rows) {
  // Only the first letter is raised: a row name "line" gives the heading "Line".
  const QString rowHeading =
      QString::fromLatin1(plan.rowName).replace(0, 1, QChar(plan.rowName[0]).toUpper());
  table_->clear();
  table_->setColumnCount(3);
  table_->setHorizontalHeaderLabels(
      QStringList{rowHeading, QStringLiteral("Mac Address"), QStringLiteral("Why it is refused")});
  const auto addRow = [this](const QString& where, const std::string& mac,
                             const std::string& message) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(where));
    SetCell(row, 1, mac);
    SetCell(row, 2, message);
  };
  for (const PlanRefusal& refusal : plan.refusals) {
    // Row 0 stands for a refusal of the plan as a whole, which has no row to point at.
    addRow(refusal.row == 0 ? QStringLiteral("plan") : QString::number(refusal.row), "",
           refusal.message);
  }
  for (const RowRefusal& refusal : rows) {
    addRow(QString::number(refusal.row), refusal.mac, refusal.message);
  }
  FitColumns();
  // Taken from the table, so it covers both kinds of refusal: one gives "1 row is refused", three
  // give "3 rows are refused".
  const int count = table_->rowCount();
  status_->setText(
      QStringLiteral("%1 refused: nothing was written. Mend the plan and apply it again.")
          .arg(count == 1 ? QStringLiteral("1 row is") : QStringLiteral("%1 rows are").arg(count)));
  ShowStage(Stage::kRefused);
}

void ApplyPlanWindow::ShowChanges() {
  table_->clear();
  table_->setColumnCount(5);
  table_->setHorizontalHeaderLabels(Headings({"Mac Address", "Name", "Field", "Now", "Planned"}));
  int changing = 0;
  for (const PlannedUnit& planned : check_->units) {
    const std::string mac = MacText(planned.unit->unitMac);
    const std::string name = ShownName(list_, *planned.unit);
    // Counts units, not fields: a unit with three changes adds three table rows but only 1 here.
    changing += planned.changes.empty() ? 0 : 1;
    if (planned.changes.empty()) {
      const int row = table_->rowCount();
      table_->insertRow(row);
      SetCell(row, 0, mac);
      SetCell(row, 1, name);
      SetCell(row, 2, "unchanged");
      continue;
    }
    for (std::size_t i = 0; i < planned.changes.size(); ++i) {
      const FieldChange& change = planned.changes[i];
      const int row = table_->rowCount();
      table_->insertRow(row);
      // The unit is named on its first row only, so that units stand apart.
      SetCell(row, 0, i == 0 ? mac : "");
      SetCell(row, 1, i == 0 ? name : "");
      SetCell(row, 2, change.field);
      SetCell(row, 3, change.before);
      SetCell(row, 4, change.after);
    }
  }
  FitColumns();
  // With 5 units of which 2 change, the status reads "2 units to change, 3 unchanged".
  const int unchanged = static_cast<int>(check_->units.size()) - changing;
  status_->setText(
      changing == 0
          ? QStringLiteral("Every unit holds the plan's values already: there is nothing to write.")
          : QStringLiteral("%1 to change, %2 unchanged. Apply writes the changes.")
                .arg(changing == 1 ? QStringLiteral("1 unit")
                                   : QStringLiteral("%1 units").arg(changing))
                .arg(unchanged));
  ShowStage(Stage::kConfirming);
}

void ApplyPlanWindow::Apply() {
  // Apply runs once per plan, as the stage has moved on by a second click. Without a port there is
  // nothing to write through.
  if (stage_ != Stage::kConfirming || jobs_.jobs.empty() || links_.port == nullptr) {
    return;
  }
  // The rows must exist before the runner starts, since its callbacks find their row through
  // rowOfJob_.
  ShowUnitRows();
  // Entries are begun before anything is written, while the list still holds the old values.
  // Unchanged units get none, because OnFinished pairs entry n with the outcome of job n.
  for (std::size_t i = 0; i < check_->units.size(); ++i) {
    if (!check_->units[i].changes.empty()) {
      entries_.push_back(StartEntry(list_, *check_->units[i].unit, check_->units[i].changes));
    }
  }
  status_->setText(QStringLiteral("Setting %1…")
                       .arg(jobs_.jobs.size() == 1
                                ? QStringLiteral("1 unit")
                                : QStringLiteral("%1 units").arg(jobs_.jobs.size())));
  ShowStage(Stage::kApplying);
  runner_ = std::make_unique<SettingRunner>(host_, *links_.port, comm_, list_, jobs_.jobs,
                                            kApplyMaxJobs, kApplyRounds);
  runner_->OnProgress([this](std::size_t job, int position) { OnProgress(job, position); });
  runner_->Start([this](std::size_t job) { OnUnitEnded(job); },
                 // Handled from the event loop: the runner is still inside its own call.
                 [this, alive = alive_] {
                   // OnFinished destroys the runner. Called directly, it would do so while the
                   // runner's own code is still on the stack.
                   QTimer::singleShot(0, this, [this, alive] {
                     if (*alive) {
                       OnFinished();
                     }
                   });
                 });
}

void ApplyPlanWindow::ShowUnitRows() {
  table_->clear();
  table_->setColumnCount(5);
  table_->setHorizontalHeaderLabels(
      Headings({"Mac Address", "Name", "Progress", "Outcome", "Message"}));
  // clear() keeps the row count of the changes table, which had a row for each field; here each
  // unit has exactly one.
  table_->setRowCount(static_cast<int>(check_->units.size()));
  rowOfJob_.assign(jobs_.jobs.size(), -1);
  for (std::size_t i = 0; i < check_->units.size(); ++i) {
    const int row = static_cast<int>(i);
    const PlannedUnit& planned = check_->units[i];
    SetCell(row, kUnitMac, MacText(planned.unit->unitMac));
    SetCell(row, kUnitName, ShownName(list_, *planned.unit));
    if (planned.changes.empty()) {
      SetCell(row, kUnitOutcome, "unchanged");
    } else {
      // With three units of which the middle one is unchanged, jobs 0 and 1 get rows 0 and 2.
      rowOfJob_[jobs_.jobOf[i]] = row;
      SetCell(row, kUnitProgress, "waiting");
    }
  }
  FitColumns();
}

void ApplyPlanWindow::OnProgress(std::size_t job, int position) {
  if (job < rowOfJob_.size()) {
    SetCell(rowOfJob_[job], kUnitProgress, std::to_string(position) + " %");
  }
}

void ApplyPlanWindow::OnUnitEnded(std::size_t job) {
  if (job >= rowOfJob_.size() || !runner_) {
    return;
  }
  // Row and unit index are the same number, because ShowUnitRows puts unit i on row i.
  const std::size_t unit = static_cast<std::size_t>(rowOfJob_[job]);
  const UnitReport report = ReportOf(list_, *check_->units[unit].unit, runner_->Outcomes()[job]);
  const int row = rowOfJob_[job];
  // The name as the unit now has it.
  SetCell(row, kUnitName, report.name);
  // Any other outcome clears the cell, so that a unit that failed halfway does not keep its last
  // percentage.
  SetCell(row, kUnitProgress, report.outcome == "completed" ? "100 %" : "");
  SetCell(row, kUnitOutcome, report.outcome);
  // A unit set in two rounds has " (set 2 times)" added to its message; one round adds nothing.
  SetCell(row, kUnitMessage,
          report.rounds > 1 ? report.message + " (set " + std::to_string(report.rounds) + " times)"
                            : report.message);
}

void ApplyPlanWindow::Cancel() {
  switch (stage_) {
    case Stage::kChecking:
      // The probe's answer is awaited; the window closes then, with nothing written.
      closeWhenChecked_ = true;
      status_->setText(QStringLiteral("Closing once the address check has answered…"));
      ShowStage(stage_);
      return;
    case Stage::kApplying:
      // A further request while stopping changes nothing. The window stays open until OnFinished
      // has reported on the units already begun.
      if (!stopping_) {
        stopping_ = true;
        runner_->StopStarting();
        status_->setText(QStringLiteral(
            "Stopping: the units being set finish their step, the others are left alone…"));
        ShowStage(stage_);
      }
      return;
    default:
      // Qualified on purpose: this class's reject() calls Cancel, and the two would call each
      // other without end.
      QDialog::reject();
  }
}

// Escape and the title bar's close button arrive here as well, so neither can close the window
// during a check or while units are being set.
void ApplyPlanWindow::reject() {
  Cancel();
}

void ApplyPlanWindow::OnFinished() {
  const std::vector<SettingJobOutcome> outcomes = runner_->Outcomes();
  // Made while the check is still held, since the reports are drawn from its units and it is
  // dropped further down.
  const std::vector<UnitReport> reports = AppliedReports(*check_, jobs_, outcomes, list_);
  std::string told;
  if (links_.journal != nullptr) {
    const auto now = std::chrono::system_clock::now();
    for (std::size_t job = 0; job < outcomes.size() && job < entries_.size(); ++job) {
      // Jobs that were never started, as after a cancel, leave no journal entry.
      if (outcomes[job].started) {
        EndEntry(entries_[job], outcomes[job].setting, now);
        // A failed record does not stop the others from being written; the summary carries the
        // last problem only.
        if (std::string problem = links_.journal->Record(entries_[job]); !problem.empty()) {
          told = problem;
        }
      }
    }
  }
  int completed = 0, failed = 0, unchanged = 0, notRun = 0;
  for (const UnitReport& report : reports) {
    completed += report.outcome == "completed" ? 1 : 0;
    failed += report.outcome == "failed" ? 1 : 0;
    unchanged += report.outcome == "unchanged" ? 1 : 0;
    notRun += report.outcome == "not run" ? 1 : 0;
  }
  // Two completed and one failed, with one left over after a cancel, read "2 completed, 1 failed,
  // 0 unchanged, 1 not run".
  std::string summary = std::to_string(completed) + " completed, " + std::to_string(failed) +
                        " failed, " + std::to_string(unchanged) + " unchanged";
  if (notRun > 0) {
    summary += ", " + std::to_string(notRun) + " not run";
  }
  if (const std::string again = SetAgainSummary(reports); !again.empty()) {
    summary += "; " + again;
  }
  if (!told.empty()) {
    summary += ". " + told;
  }
  // The units' records go with the search that follows: nothing here refers to them again.
  runner_.reset();
  check_.reset();
  status_->setText(Text(summary));
  FitColumns();
  ShowStage(Stage::kApplied);
  if (links_.refreshList) {
    links_.refreshList();
  }
}

// Called after each refill. The tables have three or five columns, so the column stretched last
// time may now lie in the middle and has to be made resizable again before widths are fitted to
// the contents.
void ApplyPlanWindow::FitColumns() {
  QHeaderView& header = *table_->horizontalHeader();
  const int last = table_->columnCount() - 1;
  for (int column = 0; column < last; ++column) {
    header.setSectionResizeMode(column, QHeaderView::Interactive);
  }
  table_->resizeColumnsToContents();
  // The last column (the message, the planned value) takes the width that is left.
  if (last >= 0) {
    header.setSectionResizeMode(last, QHeaderView::Stretch);
  }
}

void ApplyPlanWindow::SetCell(int row, int column, const std::string& text) {
  // A job without a row has -1 in rowOfJob_, and writing to it does nothing.
  if (row < 0) {
    return;
  }
  QTableWidgetItem* item = table_->item(row, column);
  // clear() deletes the items, so the first text in a cell creates one and later updates reuse it.
  if (item == nullptr) {
    table_->setItem(row, column, new QTableWidgetItem(Text(text)));
  } else {
    item->setText(Text(text));
  }
}

void ApplyPlanWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
}

}  // namespace kzd

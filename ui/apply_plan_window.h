// ApplyPlanWindow: a venue plan (the list "Export List…" or kzd01ctl search --csv wrote, then
// edited) applied to the units the last search found, with kzd01ctl apply's rules and words.
//
// It checks the plan first and writes nothing until the operator confirms: it shows either
// every refused row (line, MAC, why) or each unit's changes (field, now, planned; unchanged
// units said so). Applying sets the changed units side by side on the main window's socket,
// one row per unit with its progress and outcome. Cancel then leaves the units not yet started
// alone and lets the running ones finish their step cleanly. At the end the list is searched
// again, so it shows what the units hold.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datagram_port.h"
#include "deadline_timer.h"
#include "device_list_view.h"
#include "journal.h"
#include "plan_check.h"
#include "plan_reader.h"
#include "qt_setting_host.h"
#include "unit_link.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kzd {

// How many units are set at once (a /24 holds at most 254) and how often a failed one is set
// again, as kzd01ctl apply does by default.
inline constexpr int kApplyMaxJobs = 254;
inline constexpr int kApplyRounds = 4;

struct ApplyPlanLinks {
  DatagramPort* port = nullptr;            // the socket the search used
  DeadlineTimer* probeDeadline = nullptr;  // the new addresses' probe waits on it
  Journal* journal = nullptr;              // null: nothing is recorded
  // Searches again once the units are set; the window's records of the units are gone then.
  std::function<void()> refreshList;
};

class ApplyPlanWindow : public QDialog {
  Q_OBJECT

 public:
  enum class Stage { kChecking, kRefused, kConfirming, kApplying, kApplied };

  // `comm` and `list` are the main window's, as its last search left them.
  ApplyPlanWindow(QWidget* parent, UnitLink& comm, DeviceListView& list, ApplyPlanLinks links);
  ~ApplyPlanWindow() override;

  // Reads the plan text (the file `planName`) and checks it against the list; the probe of
  // new addresses answers later.
  void CheckPlanText(const std::string& text, const QString& planName);

  Stage CurrentStage() const { return stage_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Status() const { return status_; }
  QPushButton* ApplyButton() const { return applyButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  // Writes the checked plan's changes.
  void Apply();
  // While checking: closes once the probe has answered. While applying: starts no further
  // unit. Otherwise closes.
  void Cancel();

 public slots:
  // Esc and the close box: as Cancel.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowStage(Stage stage);
  void ShowRefusals(const Plan& plan, const std::vector<RowRefusal>& rows);
  void ShowChanges();
  void ShowUnitRows();
  void OnChecked(PlanCheck check);
  void OnProgress(std::size_t job, int position);
  void OnUnitEnded(std::size_t job);
  void OnFinished();
  void SetCell(int row, int column, const std::string& text);
  // Columns as wide as their texts, the last one taking the rest.
  void FitColumns();

  UnitLink& comm_;
  DeviceListView& list_;
  ApplyPlanLinks links_;
  QTableWidget* table_;
  QLabel* status_;
  QPushButton* applyButton_;
  QPushButton* cancelButton_;
  QPushButton* closeButton_;
  Stage stage_ = Stage::kChecking;
  Plan plan_;
  QString planName_;
  std::optional<PlanCheck> check_;
  PlanJobs jobs_;
  std::vector<JournalEntry> entries_;  // by job
  std::vector<int> rowOfJob_;
  QtSettingHost host_;
  std::unique_ptr<SettingRunner> runner_;
  bool closeWhenChecked_ = false;
  bool stopping_ = false;
  // Cleared when the window goes: a check's answer then reaches nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kzd

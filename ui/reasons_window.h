// ReasonsWindow: why a search found no unit. It runs the doctor's checklist (ReasonsCheck) as
// soon as it opens and shows each check's verdict and finding, and each problem's fix, in the
// words of `kzd01ctl doctor`. It can be closed at any time, also while the checks run: they
// then stop, and nothing of them reaches the window.
#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include "reasons_check.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace kzd {

inline constexpr QSize kReasonsWindowSize{640, 420};
inline const QString kReasonsCaption = QStringLiteral("Why No Unit Was Found");
inline const QString kNoUnitFoundMessage = QStringLiteral(
    "No unit was found.\n"
    "\"Show Reasons\" checks this PC for what keeps units from answering.");
inline const QString kCheckingText = QStringLiteral(
    "Checking this PC: its adapters, UDP port 51310, the address probe, the firewall and a "
    "live search pass out of each adapter...");

// The summary over the lines: how many problems, and what to do about checks that cannot tell.
QString ReasonsSummary(const ReasonsResult& result);

class ReasonsWindow : public QDialog {
  Q_OBJECT

 public:
  // `parent` is the main window; `check` is its own and outlives the window.
  ReasonsWindow(QWidget* parent, ReasonsCheck& check);
  ~ReasonsWindow() override;

  // Starts the checks, then runs the window.
  int exec() override;
  // "Check Again": the checks once more, when none run.
  void CheckAgain();

  bool Checking() const { return checking_; }
  QLabel* Summary() const { return summary_; }
  QTextBrowser* Lines() const { return lines_; }
  QPushButton* CheckAgainButton() const { return checkAgainButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

 public slots:
  // Esc, the close box and "Close", at any time.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void StartChecks();
  void ShowResult(const ReasonsResult& result);
  void ShowChecking();

  ReasonsCheck& check_;
  QLabel* summary_;
  QTextBrowser* lines_;
  QPushButton* checkAgainButton_;
  QPushButton* closeButton_;
  bool checking_ = false;
  // Counts the runs, and the close: a run's lines show only while it is the latest.
  unsigned run_ = 0;
};

// After a search that found no unit: says so over the main window and offers the reasons,
// which show in a ReasonsWindow when the operator asks for them.
void OfferReasons(QWidget* mainWindow, ReasonsCheck& check);

}  // namespace kzd

// OptionDialog: the modal dialog "Option" opens for the unit selected in the main window's
// list. It shows the unit's values as the list shows them and runs Power LED Blink and Self
// Check on it. Every request of these goes to the unit's own IP address, so the dialog first
// checks that the unit answers this PC by unicast and refuses to open when it does not.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include "device_list_view.h"
#include "unit_link.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kzd {

inline constexpr QSize kOptionDialogSize{357, 389};

// Top-left corner of the dialog over the main window's outer rectangle: centred, except that a
// main window near the top of the screen pulls the dialog's top edge up by a fixed rule (the
// dialog may then start above the screen).
QPoint OptionDialogPosition(const QRect& mainWindow);

class OptionDialog : public QDialog {
  Q_OBJECT

 public:
  // `parent` is the main window; comm and list are its own and outlive the dialog.
  OptionDialog(QWidget* parent, UnitLink& comm, const DeviceListView& list);
  ~OptionDialog() override;

  // Runs the opening checks and, when they pass, the dialog. Rejected without showing when no
  // unit row is selected or the unit does not answer (after telling the operator). While the
  // unit's answer is awaited the event loop runs, without user input.
  int exec() override;
  // The main window is closing while the opening check runs: once the check has ended the
  // dialog opens no more, and no message shows either.
  void AbandonOpening();

  // Each runs to its end: while one runs both Start buttons show disabled, and Esc and the
  // close box take effect once it has ended (the self check's report shown first).
  void BlinkPowerLed();
  void RunSelfCheck();

  const std::wstring& Report() const { return report_; }
  QPushButton* LedButton() const { return ledButton_; }
  QPushButton* SelfCheckButton() const { return selfCheckButton_; }
  QPlainTextEdit* ReportBox() const { return reportBox_; }

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool PrepareToShow();
  void StartOperation();
  void EndOperation();
  void ShowBusy();
  bool FilterEvent(QWidget* receiver, QEvent* event);
  void ShowReport();

  UnitLink& comm_;
  const DeviceListView& list_;
  std::wstring unitName_;
  std::wstring unitIpText_;
  std::wstring unitMaskText_;
  std::wstring unitLocationText_;
  std::wstring unitTargetTxText_;
  std::wstring unitRemoteChText_;
  std::wstring unitVersionText_;
  QPushButton* ledButton_;
  QPushButton* selfCheckButton_;
  QPlainTextEdit* reportBox_;
  std::wstring report_;
  // A blink or self check is waiting for its replies.
  bool busy_ = false;
  // Esc or the close box came while it ran.
  bool closeRequested_ = false;
  // The opening check runs, and the main window asked to close meanwhile.
  bool opening_ = false;
  bool abandoned_ = false;
};

}  // namespace kzd

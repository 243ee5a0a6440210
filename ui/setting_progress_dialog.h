// SettingProgressDialog: the small modal dialog that runs the setting sequence for the setting
// dialog while the operator watches a progress bar. The writes cannot be stopped half way, so
// the dialog has no buttons and no close box and ignores Escape, Enter and the window manager's
// close request; it ends only when the sequence has told its outcome.
#pragma once

#include <QDialog>

#include "progress_view.h"
#include "qt_step_timer.h"
#include "setting_sequence.h"

class QLabel;
class QProgressBar;

namespace kzd {

class SettingProgressDialog : public QDialog, private ProgressView {
  Q_OBJECT

 public:
  // `parent` is the setting dialog; comm, list and values outlive this dialog.
  SettingProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list,
                        const SettingValues& values);

  const SettingSequence& Sequence() const { return sequence_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  // True once the sequence has completed the setting.
  bool Completed() const { return sequence_.Outcome().result == SettingResult::kCompleted; }
  // The message the setting ended with.
  const std::wstring& Message() const { return message_; }

 public slots:
  // Escape: the sequence runs on.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetProgress(int position) override;
  void ShowMessage(const std::wstring& text, int kind) override;
  void End(int result) override;

  QLabel* statusText_;
  QProgressBar* progressBar_;
  QtStepTimer timer_;
  SettingSequence sequence_;
  bool started_ = false;
  std::wstring message_;
};

}  // namespace kzd

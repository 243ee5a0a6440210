// SearchProgressDialog: the small modal dialog that runs the five-pass search of the main
// window's segment while the operator watches a progress bar. The search itself is
// SearchSequence; this dialog gives it timers, the progress bar and an end, and fills the main
// window's device list through the list's view interface.
#pragma once

#include <QDialog>

#include "progress_view.h"
#include "qt_step_timer.h"
#include "search_sequence.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kzd {

class SearchProgressDialog : public QDialog, private ProgressView {
  Q_OBJECT

 public:
  // `parent` is the main window; comm and list are its own and outlive the dialog.
  SearchProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list);

  const SearchSequence& Sequence() const { return search_; }
  QProgressBar* ProgressBar() const { return progressBar_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  // Cancel, Escape and the close box: the current pass still runs to its end.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetProgress(int position) override;
  void ShowMessage(const std::wstring& text, int kind) override;
  void End(int result) override;

  QLabel* statusText_;
  QProgressBar* progressBar_;
  QPushButton* cancelButton_;
  QtStepTimer timer_;
  SearchSequence search_;
  bool started_ = false;
};

}  // namespace kzd

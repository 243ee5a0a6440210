/*
 * Showing the dialog starts the search, and timer_ hands its ticks to search_. The search reports
 * back through the ProgressView methods, and its call to End closes the dialog with the result.
 */
#include "search_progress_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "panel_look.h"
#include "progress_dialog_look.h"
#include "show_msg_box.h"
#include "window_frame.h"

namespace kzd {
namespace {

constexpr QSize kOuterSize{380, 137};

}  // namespace

// The timer callback uses search_, which is constructed after timer_, so no tick may arrive before
// construction is complete.
SearchProgressDialog::SearchProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      statusText_(new QLabel(QStringLiteral("Now Searching..."), this)),
      progressBar_(new QProgressBar(this)),
      cancelButton_(new QPushButton(QStringLiteral("Cancel"), this)),
      timer_([this](int id) { search_.OnTimer(id); }),
      search_(comm, timer_, *this, list) {
  setWindowTitle(QStringLiteral("Search"));
  SetUpProgressDialog(*this, kOuterSize, *statusText_, *progressBar_);
  cancelButton_->setFont(PanelFont());
  statusText_->setGeometry(21, 16, 93, 15);
  progressBar_->setGeometry(19, 40, 336, 7);
  cancelButton_->setGeometry(137, 63, 100, 26);
  cancelButton_->setAutoDefault(true);
  cancelButton_->setFocus();
  connect(cancelButton_, &QPushButton::clicked, this, &SearchProgressDialog::reject);
}

void SearchProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog hidden and shown again gets another show event; the search must start once.
  if (!started_) {
    started_ = true;
    search_.Start();
  }
}

void SearchProgressDialog::reject() {
  // QDialog::reject() is not called, so the dialog stays open until End.
  search_.RequestCancel();
}

void SearchProgressDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
}

void SearchProgressDialog::SetProgress(int position) {
  // QProgressBar ignores values beyond its range: with a maximum of 100, an unclamped 105 would
  // leave the bar unmoved.
  progressBar_->setValue(std::min(position, progressBar_->maximum()));
}

void SearchProgressDialog::ShowMessage(const std::wstring& text, int kind) {
  ShowMsgBox(QString::fromStdWString(text), this, kind);
}

void SearchProgressDialog::End(int result) {
  timer_.KillAll();
  done(result);
}

}  // namespace kzd

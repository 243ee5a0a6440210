/*
 * Runs the setting sequence inside a modal dialog: the first show starts it, timer ticks drive it
 * on, and it reports back through the ProgressView methods implemented here. User attempts to
 * close the dialog are swallowed, so End is the way out.
 */
#include "setting_progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "panel_look.h"
#include "progress_dialog_look.h"
#include "show_msg_box.h"
#include "window_frame.h"

namespace kzd {
namespace {

constexpr QSize kOuterSize{340, 120};

}  // namespace

// The timer callback uses sequence_, which is constructed after timer_, so the sequence is started
// from showEvent and not here.
SettingProgressDialog::SettingProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list,
                                             const SettingValues& values)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      statusText_(new QLabel(QStringLiteral("Now Setting..."), this)),
      progressBar_(new QProgressBar(this)),
      timer_([this](int id) { sequence_.OnTimer(id); }),
      sequence_(comm, timer_, *this, list, values) {
  setWindowTitle(QStringLiteral("Setting"));
  SetUpProgressDialog(*this, kOuterSize, *statusText_, *progressBar_);
  statusText_->setGeometry(21, 28, 75, 15);
  progressBar_->setGeometry(19, 52, 296, 7);
}

// A dialog can be shown more than once, for example after being hidden; started_ keeps the writes
// from starting again.
void SettingProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!started_) {
    started_ = true;
    sequence_.Start();
  }
}

void SettingProgressDialog::closeEvent(QCloseEvent* event) {
  // Alt+F4 and the window manager's close: the unit may be half written, so the dialog stays.
  event->ignore();
}

void SettingProgressDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog would end on Escape and press a default button on Enter; neither applies here.
  event->accept();
}

void SettingProgressDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
}

void SettingProgressDialog::SetProgress(int position) {
  // QProgressBar ignores a value beyond its range, so with a maximum of 100 a position of 105 is
  // cut to 100 to show a full bar.
  progressBar_->setValue(std::min(position, progressBar_->maximum()));
}

void SettingProgressDialog::ShowMessage(const std::wstring& text, int kind) {
  // Stored first, since ShowMsgBox blocks until the operator closes the box.
  message_ = text;
  ShowMsgBox(QString::fromStdWString(text), this, kind);
}

void SettingProgressDialog::End(int result) {
  // Stops the timers before closing, so that no later tick reaches the finished sequence.
  timer_.KillAll();
  done(result);
}

}  // namespace kzd

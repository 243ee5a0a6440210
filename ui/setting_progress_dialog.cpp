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

SettingProgressDialog::SettingProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list,
                                             const SettingValues& values)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      statusText(new QLabel(QStringLiteral("Now Setting..."), this)),
      progressBar(new QProgressBar(this)),
      timer([this](int id) { sequence.OnTimer(id); }),
      sequence(comm, timer, *this, list, values) {
  setWindowTitle(QStringLiteral("Setting"));
  SetUpProgressDialog(*this, kOuterSize, *statusText, *progressBar);
  statusText->setGeometry(21, 28, 75, 15);
  progressBar->setGeometry(19, 52, 296, 7);
}

void SettingProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!started) {
    started = true;
    sequence.Start();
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
  progressBar->setValue(std::min(position, progressBar->maximum()));
}

void SettingProgressDialog::ShowMessage(const std::wstring& text, int kind) {
  ShowMsgBox(QString::fromStdWString(text), this, kind);
}

void SettingProgressDialog::End(int result) {
  timer.KillAll();
  done(result);
}

}  // namespace kzd

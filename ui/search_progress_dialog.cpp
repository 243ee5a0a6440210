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

SearchProgressDialog::SearchProgressDialog(QWidget* parent, UnitLink& comm, DeviceListView& list)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      statusText(new QLabel(QStringLiteral("Now Searching..."), this)),
      progressBar(new QProgressBar(this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      timer([this](int id) { search.OnTimer(id); }),
      search(comm, timer, *this, list) {
  setWindowTitle(QStringLiteral("Search"));
  SetUpProgressDialog(*this, kOuterSize, *statusText, *progressBar);
  cancelButton->setFont(PanelFont());
  statusText->setGeometry(21, 16, 93, 15);
  progressBar->setGeometry(19, 40, 336, 7);
  cancelButton->setGeometry(137, 63, 100, 26);
  cancelButton->setAutoDefault(true);
  cancelButton->setFocus();
  connect(cancelButton, &QPushButton::clicked, this, &SearchProgressDialog::reject);
}

void SearchProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!started) {
    started = true;
    search.Start();
  }
}

void SearchProgressDialog::reject() {
  search.RequestCancel();
}

void SearchProgressDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
}

void SearchProgressDialog::SetProgress(int position) {
  progressBar->setValue(std::min(position, progressBar->maximum()));
}

void SearchProgressDialog::ShowMessage(const std::wstring& text, int kind) {
  ShowMsgBox(QString::fromStdWString(text), this, kind);
}

void SearchProgressDialog::End(int result) {
  timer.KillAll();
  done(result);
}

}  // namespace kzd

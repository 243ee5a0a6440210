/*
 * Shows the journal in a modal dialog, as a table with a status line and two buttons. The
 * constructor builds and lays out the widgets, connects the buttons and ends with a first Refresh,
 * so the table is filled before anyone can show the window. Each Refresh takes one reading of the
 * whole journal and rebuilds headings, rows and status line from it, so the three agree. The
 * journal is held by reference and must outlive the window.
 */
#include "journal_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "panel_look.h"
#include "record_table.h"
#include "window_boxes.h"

namespace kzd {

JournalWindow::JournalWindow(QWidget* parent, const Journal& journal)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      journal_(journal),
      table_(new QTableWidget(this)),
      status_(new QLabel(this)),
      refreshButton_(new QPushButton(QStringLiteral("Refresh"), this)),
      closeButton_(new QPushButton(QStringLiteral("Close"), this)) {
  setWindowTitle(QStringLiteral("Setting Log"));
  setModal(true);
  setFont(PanelFont());
  UseWindowBoxes(*this, WindowBoxes::kMainWindow);
  resize(900, 360);

  SetUpRecordTable(*table_, QStringLiteral("Settings recorded"));
  SetUpStatusLine(*status_, QStringLiteral("Journal file"));
  for (QPushButton* button : {refreshButton_, closeButton_}) {
    button->setFont(PanelFont());
  }

  auto* buttons = new QHBoxLayout;
  // The stretch factor gives the status line the spare width, which keeps both buttons at the
  // right edge.
  buttons->addWidget(status_, 1);
  buttons->addWidget(refreshButton_);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  // Inside the panel's bevel.
  layout->setContentsMargins(14, 14, 14, 14);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(refreshButton_, &QPushButton::clicked, this, &JournalWindow::Refresh);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  // Enter closes the window unless another button has the focus.
  closeButton_->setDefault(true);
  Refresh();
}

void JournalWindow::Refresh() {
  const std::vector<JournalEntry> entries = journal_.ReadAll();
  const std::vector<std::string>& headings = JournalHeadings();
  // clear() drops items and headings but keeps the row and column counts, so both counts are set
  // anew below.
  table_->clear();
  table_->setColumnCount(static_cast<int>(headings.size()));
  table_->setRowCount(static_cast<int>(entries.size()));
  QStringList labels;
  for (const std::string& heading : headings) {
    labels << QString::fromStdString(heading);
  }
  table_->setHorizontalHeaderLabels(labels);
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
    const std::vector<std::string> cells = JournalCells(entries[row]);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      table_->setItem(row, column, new QTableWidgetItem(QString::fromStdString(cells[column])));
    }
  }
  // Widths are measured from the cells, so this has to follow the filling loop.
  table_->resizeColumnsToContents();
  if (!entries.empty()) {
    table_->scrollToBottom();
  }
  const QString path = QString::fromStdString(journal_.Path());
  // The path is put in last: a "%1" inside a folder name is then not taken for a placeholder.
  status_->setText(entries.empty()
                       ? QStringLiteral("No setting is recorded in %1").arg(path)
                       : QStringLiteral("%1 settings in %2").arg(entries.size()).arg(path));
}

void JournalWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
}

}  // namespace kzd

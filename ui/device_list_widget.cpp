/*
 * Shows a table whose row colours live in rowColours_, indexed by position and apart from the
 * cells. Inserting or deleting a row shifts cells along with their colours, so both operations
 * then repaint the moved rows from that store. The store itself is neither shifted nor shortened.
 * Presses and SelectOnly change the selection, and Clicked tells listeners when to read it back
 * through SelectedRow.
 */
#include "device_list_widget.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace kzd {
namespace {

QColor ToQColor(Rgb colour) {
  return {colour.red, colour.green, colour.blue};
}

}  // namespace

DeviceListWidget::DeviceListWidget(QWidget* parent) : QTableWidget(0, kDeviceColumnCount, parent) {}

void DeviceListWidget::InsertRow(int row) {
  // A row equal to the count is accepted and appends: with 6 rows, 6 is valid and 7 is ignored.
  if (row < 0 || row > rowCount()) {
    return;
  }
  insertRow(row);
  // The cells get their colours before they join the table, so the view hears of each new
  // cell once, not once more for each colour.
  const auto colours = RowColours(row);
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    // Blank cells get an item too, because SetCellText and PaintRow pass over a cell without one.
    // The table owns the item after setItem.
    auto* item = new QTableWidgetItem(QString());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (colours) {
      item->setForeground(colours->first);
      item->setBackground(colours->second);
    }
    setItem(row, column, item);
  }
  // The rows below moved down a position and take that position's stripe.
  PaintRowsFrom(row + 1);
}

void DeviceListWidget::DeleteRow(int row) {
  // Deleting a row that is not there does nothing, as the padding step relies on.
  if (row < 0 || row >= rowCount()) {
    return;
  }
  removeRow(row);
  // The row that followed now stands at this position, so painting starts here, not one further
  // down.
  PaintRowsFrom(row);
}

void DeviceListWidget::DeleteAllRows() {
  // Stored colours survive this, so rows inserted afterwards take the stripes of their positions
  // again.
  setRowCount(0);
}

int DeviceListWidget::RowCount() const {
  return rowCount();
}

void DeviceListWidget::SetCellText(int row, int column, const std::wstring& text) {
  if (QTableWidgetItem* cell = item(row, column)) {
    cell->setText(QString::fromStdWString(text));
  }
}

void DeviceListWidget::SetRowToolTip(int row, const std::wstring& text) {
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    if (QTableWidgetItem* cell = item(row, column)) {
      cell->setToolTip(QString::fromStdWString(text));
    }
  }
}

std::wstring DeviceListWidget::CellText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  // A missing cell and a blank one both read as empty text.
  return cell == nullptr ? std::wstring() : cell->text().toStdWString();
}

void DeviceListWidget::SetRowColours(int row, Rgb text, Rgb background) {
  if (row < 0) {
    return;
  }
  // Colours may arrive before their row exists. Row 4 on an empty store grows it to 5 entries,
  // leaving 0 to 3 uncoloured, and InsertRow applies the colours later.
  if (static_cast<std::size_t>(row) >= rowColours_.size()) {
    rowColours_.resize(static_cast<std::size_t>(row) + 1);
  }
  rowColours_[static_cast<std::size_t>(row)] = std::pair{ToQColor(text), ToQColor(background)};
  PaintRow(row);
}

std::optional<std::pair<QColor, QColor>> DeviceListWidget::RowColours(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rowColours_.size()) {
    return std::nullopt;
  }
  return rowColours_[static_cast<std::size_t>(row)];
}

int DeviceListWidget::SelectedRow() const {
  int first = -1;
  // selectedRows promises no order, so the lowest row is picked; -1 remains when nothing is
  // selected.
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) {
      first = index.row();
    }
  }
  return first;
}

void DeviceListWidget::SelectOnly(int row) {
  if (row < 0 || row >= rowCount()) {
    clearSelection();
    return;
  }
  const QModelIndex index = model()->index(row, kColumnName);
  // The Rows flag widens the selection to every column, which selectedRows needs before it reports
  // a row.
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void DeviceListWidget::mousePressEvent(QMouseEvent* event) {
  // An invalid index means the press met no cell, whether below the last row or right of the last
  // column.
  if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
    clearSelection();
  }
  QTableWidget::mousePressEvent(event);
}

void DeviceListWidget::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) {
    emit Clicked();
  }
}

void DeviceListWidget::PaintRow(int row) {
  // A position without stored colours gets empty brushes, so a row that moves there does not keep
  // its old stripe.
  const auto colours = RowColours(row);
  // Both colours in one change per cell, so the view hears of each cell once.
  const QMap<int, QVariant> roles = {
      {Qt::ForegroundRole, colours ? QBrush(colours->first) : QBrush()},
      {Qt::BackgroundRole, colours ? QBrush(colours->second) : QBrush()}};
  for (int column = 0; column < kDeviceColumnCount; ++column) {
    if (item(row, column) != nullptr) {
      model()->setItemData(model()->index(row, column), roles);
    }
  }
}

void DeviceListWidget::PaintRowsFrom(int row) {
  // Does nothing when the start is past the end, as after an append. Inserting at 10 into 11 rows
  // makes 12, and only row 11 is repainted.
  for (int r = row; r < rowCount(); ++r) {
    PaintRow(r);
  }
}

void SetUpDeviceList(DeviceListWidget& list, unsigned int unitCount) {
  QHeaderView& header = *list.horizontalHeader();
  header.setSectionResizeMode(QHeaderView::Interactive);
  header.setMinimumSectionSize(0);
  header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header.setHighlightSections(false);
  header.setSectionsClickable(false);
  header.setFixedHeight(kDeviceHeaderHeight);

  PadDeviceRows(list, unitCount);

  for (int column = 0; column < kDeviceColumnCount; ++column) {
    auto* heading = new QTableWidgetItem(QString::fromWCharArray(kDeviceColumnHeadings[column]));
    // Carried by each heading, as a skin's style sheet replaces the header's own font.
    heading->setFont(list.font());
    list.setHorizontalHeaderItem(column, heading);
    list.setColumnWidth(column, kDeviceColumnWidths[column]);
  }

  // SelectedRow relies on this: a click that selected a single cell would not count as a selected
  // row.
  list.setSelectionBehavior(QAbstractItemView::SelectRows);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setShowGrid(false);
  list.setWordWrap(false);
  list.setCornerButtonEnabled(false);

  QHeaderView& rows = *list.verticalHeader();
  rows.hide();
  rows.setMinimumSectionSize(kDeviceRowHeight);
  // Applies to the rows padded in above as well as to those inserted later.
  rows.setDefaultSectionSize(kDeviceRowHeight);
  rows.setSectionResizeMode(QHeaderView::Fixed);

  // The selection stays visible while another control has the focus.
  QPalette palette = list.palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  list.setPalette(palette);
  header.show();
  list.viewport()->update();
}

}  // namespace kzd

/*
 * Keeps the list as a vector of rows and puts one bounds check, Valid, in front of access to an
 * existing row, so a caller may name a cell that is not there: writes then do nothing and reads
 * give an empty text.
 */
#include "memory_device_list_view.h"

namespace kzd {

// Calls that concern a whole row leave the column at its default 0, which passes.
bool MemoryDeviceListView::Valid(int row, int column) const {
  return row >= 0 && row < RowCount() && column >= 0 && column < kDeviceColumnCount;
}

void MemoryDeviceListView::InsertRow(int row) {
  if (row < 0) {
    return;
  }
  // The iterator is advanced only for an existing row; with 3 rows, 3 and 9 both append.
  const auto at = row < RowCount() ? rows_.begin() + row : rows_.end();
  rows_.insert(at, Row{});
}

void MemoryDeviceListView::DeleteRow(int row) {
  if (Valid(row)) {
    rows_.erase(rows_.begin() + row);
  }
}

void MemoryDeviceListView::DeleteAllRows() {
  rows_.clear();
}

void MemoryDeviceListView::SetCellText(int row, int column, const std::wstring& text) {
  if (Valid(row, column)) {
    rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = text;
  }
}

std::wstring MemoryDeviceListView::CellText(int row, int column) const {
  if (!Valid(row, column)) {
    return {};
  }
  return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void MemoryDeviceListView::SetRowColours(int row, Rgb text, Rgb background) {
  if (Valid(row)) {
    rows_[static_cast<std::size_t>(row)].text = text;
    rows_[static_cast<std::size_t>(row)].background = background;
  }
}

void MemoryDeviceListView::SetRowToolTip(int row, const std::wstring& text) {
  if (Valid(row)) {
    rows_[static_cast<std::size_t>(row)].toolTip = text;
  }
}

}  // namespace kzd

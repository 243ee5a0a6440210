// One unit's view of a shared device list: every row is the list's own, but the selected row is
// always this unit's. Settings that run side by side each take their unit from their own view,
// so none of them moves the selection the operator sees.
#pragma once

#include "device_list_view.h"

namespace kzd {

class UnitRowView final : public DeviceListView {
 public:
  UnitRowView(DeviceListView& list, int row) : list_(list), row_(row) {}

  void InsertRow(int row) override { list_.InsertRow(row); }
  void DeleteRow(int row) override { list_.DeleteRow(row); }
  void DeleteAllRows() override { list_.DeleteAllRows(); }
  int RowCount() const override { return list_.RowCount(); }
  void SetCellText(int row, int column, const std::wstring& text) override {
    list_.SetCellText(row, column, text);
  }
  std::wstring CellText(int row, int column) const override { return list_.CellText(row, column); }
  void SetRowColours(int row, Rgb text, Rgb background) override {
    list_.SetRowColours(row, text, background);
  }
  void SetRowToolTip(int row, const std::wstring& text) override { list_.SetRowToolTip(row, text); }
  int SelectedRow() const override { return row_; }

 private:
  DeviceListView& list_;
  int row_;
};

}  // namespace kzd

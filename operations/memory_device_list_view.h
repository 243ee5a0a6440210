// A device list view held in memory: the command line runs the sequences over it, and tests
// read back exactly what a sequence showed (cells, row colours and hints).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "device_list_view.h"

namespace kzd {

class MemoryDeviceListView final : public DeviceListView {
 public:
  struct Row {
    std::array<std::wstring, kDeviceColumnCount> cells;
    // Unset until SetRowColours gave the row its colours.
    std::optional<Rgb> text;
    std::optional<Rgb> background;
    std::wstring toolTip;
  };

  // Rows outside the list are ignored, as a list control ignores them; an insert beyond the
  // end appends.
  void InsertRow(int row) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int RowCount() const override { return static_cast<int>(rows_.size()); }
  void SetCellText(int row, int column, const std::wstring& text) override;
  std::wstring CellText(int row, int column) const override;
  void SetRowColours(int row, Rgb text, Rgb background) override;
  void SetRowToolTip(int row, const std::wstring& text) override;
  int SelectedRow() const override { return selected_; }

  // -1 clears the selection.
  void Select(int row) { selected_ = row; }
  const std::vector<Row>& Rows() const { return rows_; }

 private:
  bool Valid(int row, int column = 0) const;

  std::vector<Row> rows_;
  int selected_ = -1;
};

}  // namespace kzd

// DeviceListWidget: the main window's device list, a table in report style with one row per
// found unit, per-row text and background colours and 19-pixel rows. The search and setting
// sequences reach it through DeviceListView.
#pragma once

#include <QTableWidget>
#include <optional>
#include <vector>

#include "device_list_view.h"

namespace kzd {

inline constexpr int kDeviceRowHeight = 19;
// The heading takes what six rows and the frame leave of the list's 138 pixels.
inline constexpr int kDeviceHeaderHeight = 22;

class DeviceListWidget : public QTableWidget, public DeviceListView {
  Q_OBJECT

 public:
  explicit DeviceListWidget(QWidget* parent = nullptr);

  void InsertRow(int row) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int RowCount() const override;
  void SetCellText(int row, int column, const std::wstring& text) override;
  void SetRowToolTip(int row, const std::wstring& text) override;
  std::wstring CellText(int row, int column) const override;
  void SetRowColours(int row, Rgb text, Rgb background) override;
  int SelectedRow() const override;

  // Selects `row` alone and makes it the current row, scrolled into view; -1 clears.
  void SelectOnly(int row);
  // The colours row `row` is drawn with, when it has been given some.
  std::optional<std::pair<QColor, QColor>> RowColours(int row) const;

 signals:
  // A left click anywhere in the rows area, after the list has updated its selection.
  void Clicked();

 protected:
  // A press below the last row clears the selection, as in a report-style list.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Row colours belong to row positions, not to the units in them, so the stripes stay in order
  // when a unit row is inserted above placeholder rows or a row is deleted: the rows that moved
  // are painted again. A row given new colours is painted alone.
  void PaintRow(int row);
  void PaintRowsFrom(int row);

  std::vector<std::optional<std::pair<QColor, QColor>>> rowColours_;
};

// The list's one-time set-up: headings and widths, full-row single selection, 19-pixel rows,
// then placeholder rows for the `unitCount` units listed.
void SetUpDeviceList(DeviceListWidget& list, unsigned int unitCount);

}  // namespace kzd

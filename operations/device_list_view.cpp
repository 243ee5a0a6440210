/*
 * Tells unit rows from placeholders by the MAC cell and keeps the list's minimum depth.
 */
#include "device_list_view.h"

namespace kzd {

bool IsUnitRow(const DeviceListView& view, int row) {
  return row >= 0 && row < view.RowCount() && !view.CellText(row, kColumnMac).empty();
}

void PadDeviceRows(DeviceListView& view, unsigned int unitCount) {
  const int rows = view.RowCount();
  if (rows < kMinimumDeviceRows) {
    for (int row = rows; row < kMinimumDeviceRows; ++row) {
      view.InsertRow(row);
      view.SetRowColours(row, kRowTextColour, RowBackground(row));
    }
  } else if (unitCount < static_cast<unsigned int>(kMinimumDeviceRows)) {
    // Index 6 is the seventh row; with exactly six rows this names none.
    view.DeleteRow(kMinimumDeviceRows);
  }
}

}  // namespace kzd

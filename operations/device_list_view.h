// The main window's device list as the sequences see it: one row per unit (row n is the unit
// whose DeviceNode number is n), nine columns, striped rows and placeholder rows that keep the
// list at least six rows deep. The GUI shows it in a table; the command line and tests keep it
// in memory.
#pragma once

#include <cstdint>
#include <string>

namespace kzd {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kRowTextColour{215, 215, 215};
inline constexpr Rgb kEvenRowColour{59, 59, 59};
inline constexpr Rgb kOddRowColour{48, 48, 48};
inline constexpr Rgb RowBackground(int row) {
  return row % 2 == 0 ? kEvenRowColour : kOddRowColour;
}

enum DeviceColumn : int {
  kColumnBlank = 0,
  kColumnName = 1,
  kColumnMac = 2,
  kColumnIp = 3,
  kColumnMask = 4,
  kColumnLocation = 5,
  kColumnTargetTx = 6,
  kColumnRemoteCh = 7,
  kColumnVersion = 8,
  kDeviceColumnCount = 9,
};

inline constexpr const wchar_t* kDeviceColumnHeadings[kDeviceColumnCount] = {
    L"",         L"Name",      L"Mac Address", L"IP Address", L"Subnet Mask",
    L"Location", L"Target TX", L"Remote CH",   L"Version"};
inline constexpr int kDeviceColumnWidths[kDeviceColumnCount] = {0,   144, 116, 95, 103,
                                                                103, 123, 105, 74};
inline constexpr int kMinimumDeviceRows = 6;

// Cell texts of a unit that refused its device information.
inline constexpr const wchar_t* kUnknownText = L"Unknown";
inline constexpr const wchar_t* kOldVersionText = L"Old";

class DeviceListView {
 public:
  virtual ~DeviceListView() = default;
  // Inserts an empty row at `row` (text "" in column 0), pushing later rows down.
  virtual void InsertRow(int row) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void DeleteAllRows() = 0;
  virtual int RowCount() const = 0;
  virtual void SetCellText(int row, int column, const std::wstring& text) = 0;
  virtual std::wstring CellText(int row, int column) const = 0;
  virtual void SetRowColours(int row, Rgb text, Rgb background) = 0;
  // The hint shown while the pointer rests on the row; views without one ignore it.
  virtual void SetRowToolTip(int /*row*/, const std::wstring& /*text*/) {}
  // The selected row, or -1 when none is selected.
  virtual int SelectedRow() const = 0;
};

// A unit row has a MAC address; placeholder rows have none.
bool IsUnitRow(const DeviceListView& view, int row);

// Keeps the list striped down to at least six rows: fills up to six with placeholder rows, or,
// while fewer than six units are listed, removes the one surplus row a new unit pushed down.
void PadDeviceRows(DeviceListView& view, unsigned int unitCount);

}  // namespace kzd

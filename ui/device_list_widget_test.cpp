#include "device_list_widget.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <algorithm>
#include <string>

namespace kzd {
namespace {

const QColor kText{215, 215, 215};
const QColor kEven{59, 59, 59};
const QColor kOdd{48, 48, 48};

// Adds a unit row the way the search does: insert at its number, colour it, fill its cells and
// keep the placeholder rows in step.
void AddUnit(DeviceListWidget& list, int number) {
  list.InsertRow(number);
  list.SetRowColours(number, kRowTextColour, RowBackground(number));
  list.SetCellText(number, kColumnName, L"Unit " + std::to_wstring(number));
  list.SetCellText(number, kColumnMac, L"00:00:5E:00:53:0" + std::to_wstring(number));
  PadDeviceRows(list, static_cast<unsigned int>(number + 1));
}

// Every row the list has been given colours for: the first six and each unit row.
void ExpectStriped(const DeviceListWidget& list, int unitCount = 0) {
  for (int row = 0; row < std::max(kMinimumDeviceRows, unitCount); ++row) {
    for (int column = 0; column < kDeviceColumnCount; ++column) {
      const QTableWidgetItem* cell = list.item(row, column);
      ASSERT_NE(cell, nullptr) << row << "," << column;
      EXPECT_EQ(cell->foreground().color(), kText) << row;
      EXPECT_EQ(cell->background().color(), row % 2 == 0 ? kEven : kOdd) << row;
    }
  }
}

TEST(DeviceListCtrlTest, SetUpShowsHeadingsWidthsAndSixStripedRows) {
  DeviceListWidget list;
  SetUpDeviceList(list, 0);

  const char* const headings[] = {"",           "Name",        "Mac Address",
                                  "IP Address", "Subnet Mask", "Location",
                                  "Target TX",  "Remote CH",   "Version"};
  const int widths[] = {0, 144, 116, 95, 103, 103, 123, 105, 74};
  ASSERT_EQ(list.columnCount(), 9);
  for (int column = 0; column < 9; ++column) {
    EXPECT_EQ(list.horizontalHeaderItem(column)->text(), QString::fromLatin1(headings[column]));
    EXPECT_EQ(list.columnWidth(column), widths[column]) << column;
  }
  ASSERT_EQ(list.RowCount(), 6);
  ExpectStriped(list);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(list.rowHeight(row), 19);
    EXPECT_FALSE(IsUnitRow(list, row));
  }
  EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
}

// Colours belong to row positions, so units inserted above placeholder rows keep the stripes.
TEST(DeviceListCtrlTest, UnitRowsPushPlaceholdersDownAndStripesStay) {
  const struct {
    int units;
    int rows;
  } cases[] = {{1, 6}, {3, 6}, {6, 7}, {7, 8}};
  for (const auto& c : cases) {
    DeviceListWidget list;
    SetUpDeviceList(list, 0);
    for (int number = 0; number < c.units; ++number) {
      AddUnit(list, number);
    }
    ASSERT_EQ(list.RowCount(), c.rows) << c.units;
    for (int row = 0; row < c.rows; ++row) {
      EXPECT_EQ(IsUnitRow(list, row), row < c.units) << c.units << " units, row " << row;
    }
    EXPECT_EQ(list.CellText(c.units - 1, kColumnName), L"Unit " + std::to_wstring(c.units - 1));
    ExpectStriped(list, c.units);
  }
}

// A search adds up to 254 rows, each with a burst of changes the view must hear of. Adding a
// unit row tells the view about that row and the placeholder it pushed down only: each new cell
// once as it arrives, once for its colours and once for each text; each moved cell once for
// the stripe of its new position. Nothing about the rows above.
TEST(DeviceListCtrlTest, AddingAUnitRowChangesThatRowAndThoseBelowAlone) {
  DeviceListWidget list;
  SetUpDeviceList(list, 0);
  for (int number = 0; number < 10; ++number) {
    AddUnit(list, number);
  }
  ASSERT_EQ(list.RowCount(), 11);  // ten units and a placeholder
  QSignalSpy changes(list.model(), &QAbstractItemModel::dataChanged);
  AddUnit(list, 10);

  ASSERT_EQ(list.RowCount(), 12);
  ExpectStriped(list, 11);
  EXPECT_LE(changes.count(), 3 * kDeviceColumnCount + 2);
  for (const QList<QVariant>& change : changes) {
    EXPECT_GE(change.at(0).toModelIndex().row(), 10);
  }
}

TEST(DeviceListCtrlTest, RowOperationsOutsideTheListDoNothing) {
  DeviceListWidget list;
  SetUpDeviceList(list, 0);
  list.DeleteRow(6);
  list.DeleteRow(-1);
  list.SetCellText(9, kColumnName, L"x");
  list.InsertRow(8);
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_EQ(list.CellText(9, kColumnName), L"");
  EXPECT_EQ(list.CellText(0, 42), L"");
}

TEST(DeviceListCtrlTest, SelectionIsOneWholeRow) {
  DeviceListWidget list;
  SetUpDeviceList(list, 0);
  EXPECT_EQ(list.SelectedRow(), -1);
  list.SelectOnly(4);
  EXPECT_EQ(list.SelectedRow(), 4);
  EXPECT_EQ(list.selectionModel()->selectedIndexes().size(), kDeviceColumnCount);
  list.SelectOnly(2);
  EXPECT_EQ(list.SelectedRow(), 2);
  EXPECT_EQ(list.currentRow(), 2);
  list.SelectOnly(-1);
  EXPECT_EQ(list.SelectedRow(), -1);
}

TEST(DeviceListCtrlTest, DeleteAllRowsEmptiesTheList) {
  DeviceListWidget list;
  SetUpDeviceList(list, 0);
  AddUnit(list, 0);
  list.DeleteAllRows();
  EXPECT_EQ(list.RowCount(), 0);
  PadDeviceRows(list, 0);
  ASSERT_EQ(list.RowCount(), 6);
  ExpectStriped(list);
  EXPECT_FALSE(IsUnitRow(list, 0));
}

}  // namespace
}  // namespace kzd

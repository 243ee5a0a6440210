// Cells of the CSV the tool writes are opened in spreadsheets, which take a cell that begins
// with = + - or @ for a formula and run it. Unit names come from the units, so such a cell is
// written with a leading apostrophe, the mark spreadsheets read as "text", and the plan reader
// takes the apostrophe off again: an exported list reads back exactly as it was.
#pragma once

#include <string>
#include <string_view>

namespace kzd {

// A cell that a spreadsheet would evaluate, or one that begins with the guard itself (so that
// a name such as "'=x" survives the round trip), after the guard.
inline bool NeedsSpreadsheetGuard(std::string_view cell) {
  return !cell.empty() &&
         std::string_view("=+-@\t\r'").find(cell.front()) != std::string_view::npos;
}

inline std::string SpreadsheetSafe(std::string cell) {
  return NeedsSpreadsheetGuard(cell) ? "'" + cell : cell;
}

// The cell as it was before SpreadsheetSafe; a cell without the guard stands as it is.
inline std::string WithoutSpreadsheetGuard(std::string cell) {
  if (cell.size() > 1 && cell.front() == '\'' &&
      NeedsSpreadsheetGuard(std::string_view(cell).substr(1))) {
    cell.erase(0, 1);
  }
  return cell;
}

}  // namespace kzd

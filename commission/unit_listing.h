// What `kzd01ctl search` prints: the found units with the texts the device list shows, as a
// table under the list's headings or as JSON for scripts. Both are safe for a terminal: wire
// text is escaped (TerminalText in the table, \u escapes in the ASCII-only JSON).
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "device_list_view.h"

namespace kzd {

// Lines of cells in columns padded to their widest text, two blanks apart; no line ends in
// blanks. Cells are taken as they are: escape wire text first.
std::string AlignedTable(const std::vector<std::vector<std::string>>& lines);

// One line of headings ("Name", "Mac Address" … "Version"), then one line per unit in list
// order; columns padded to their widest text and two blanks apart.
std::string SearchTable(const DeviceListView& list, const DeviceList& units);

// An array with one object per unit: number, name, mac, ip, mask, location, targetTx, remoteCh,
// version (the list's texts), interface (the PC adapter the unit answered on), newFirmware,
// infoUnsupported and
// codes {location, targetTx, bandCode, remoteCh, customCh}.
// The table's headings and cells as CSV (RFC 4180): a header row, one record per unit, every
// record ended by CR LF; a field holding a comma, a double quote, CR or LF is quoted, its
// quotes doubled. Cells are escaped as in the table, so a cell is one line of plain text, and
// guarded against spreadsheet formulas (spreadsheet_cell.h), which the plan reader undoes.
std::string SearchCsv(const DeviceListView& list, const DeviceList& units);

std::string SearchJson(const DeviceListView& list, const DeviceList& units);

// One CSV record as SearchCsv writes its records, CR LF and guards included.
std::string CsvRecord(const std::vector<std::string>& fields);

}  // namespace kzd

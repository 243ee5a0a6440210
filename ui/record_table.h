// The table windows beside the specified ones (the journal of settings, the apply window):
// a read-only table of records over a status line and buttons, in the panel's font and colours.
#pragma once

#include <QString>

class QLabel;
class QTableWidget;

namespace kzd {

// Whole rows selected, nothing editable, no row numbers, one line a cell (the table scrolls
// sideways for long texts).
void SetUpRecordTable(QTableWidget& table, const QString& accessibleName);

// Plain text in the panel's colours.
void SetUpStatusLine(QLabel& status, const QString& accessibleName);

}  // namespace kzd

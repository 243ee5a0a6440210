/*
 * Applies common settings to a table and a status label that the calling window supplies; nothing
 * is kept between calls.
 */
#include "record_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "panel_look.h"

namespace kzd {

void SetUpRecordTable(QTableWidget& table, const QString& accessibleName) {
  table.setAccessibleName(accessibleName);
  table.setEditTriggers(QAbstractItemView::NoEditTriggers);
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.verticalHeader()->hide();
  table.setWordWrap(false);
  table.setFont(PanelFont());
}

void SetUpStatusLine(QLabel& status, const QString& accessibleName) {
  // QLabel guesses the format by default, so text that looks like HTML would be rendered as
  // markup.
  status.setTextFormat(Qt::PlainText);
  status.setAccessibleName(accessibleName);
  UsePanelTextColours(status);
  status.setFont(PanelFont());
}

}  // namespace kzd

// What the reasons window shows, read back from its lines as the operator sees them.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <ostream>
#include <vector>

#include "reasons_window.h"

namespace kzd::test {

// One check as the window shows it: the verdict, the finding beside it, the fix under it.
struct ShownLine {
  QString verdict;
  QString finding;
  QString fix;
  friend bool operator==(const ShownLine&, const ShownLine&) = default;
};

inline void PrintTo(const ShownLine& line, std::ostream* out) {
  *out << "{" << line.verdict.toStdString() << " | " << line.finding.toStdString() << " | "
       << line.fix.toStdString() << "}";
}

inline QString CellText(QTextTable& table, int row, int column) {
  const QTextTableCell cell = table.cellAt(row, column);
  QTextCursor cursor = cell.firstCursorPosition();
  cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return cursor.selectedText().replace(QChar::Nbsp, QLatin1Char(' '));
}

inline std::vector<ShownLine> ShownLines(const ReasonsWindow& reasons) {
  std::vector<ShownLine> shown;
  for (QTextFrame* frame : reasons.Lines()->document()->rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    for (int row = 0; table != nullptr && row < table->rows(); ++row) {
      const QString verdict = CellText(*table, row, 0);
      const QString text = CellText(*table, row, 1);
      if (verdict.isEmpty() && !shown.empty()) {
        shown.back().fix = text;
      } else {
        shown.push_back({verdict, text, {}});
      }
    }
  }
  return shown;
}

// The line of one check ("firewall"); an empty line when the window shows none.
inline ShownLine ShownLineOf(const ReasonsWindow& reasons, const QString& check) {
  for (const ShownLine& line : ShownLines(reasons)) {
    if (line.finding.startsWith(check + QStringLiteral(": "))) {
      return line;
    }
  }
  return {};
}

}  // namespace kzd::test

/*
 * Builds one-line texts for a unit and for a message, trimming and joining the wide text before
 * TerminalText escapes it.
 */
#include "unit_report_text.h"

#include "address_text.h"
#include "terminal_text.h"

namespace kzd {

std::string UnitText(const DeviceListView& list, const DeviceNode& unit) {
  std::wstring name = list.CellText(unit.number, kColumnName);
  // For an empty or all-blank name the search gives npos, and npos + 1 is 0, so everything is
  // erased.
  name.erase(name.find_last_not_of(L' ') + 1);
  return MacText(unit.unitMac) + " (" + TerminalText(name) + ")";
}

std::string MessageOnOneLine(const std::wstring& text) {
  std::wstring line;
  for (const wchar_t ch : text) {
    if (ch != L'\n') {
      line += ch;
    } else if (!line.empty() && line.back() != L' ') {
      line += L' ';
    }
  }
  line.erase(line.find_last_not_of(L' ') + 1);
  return TerminalText(line);
}

}  // namespace kzd

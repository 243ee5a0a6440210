/*
 * Filters a line edit by comparing each proposed text with the previous one and running the rule
 * on the differing middle alone. textChanged refreshes before_ after each change, including one
 * made by SetUnfiltered while the validator is detached, so the next comparison starts from what
 * the edit holds.
 */
#include "entry_filter.h"

#include <QLineEdit>

#include "name_entry.h"
#include "octet_entry.h"

namespace kzd {
namespace {

// Control characters are keys, never text: pasted tabs and line ends do not enter an edit.
bool IsControl(QChar character) {
  return character.unicode() < 0x20 || character.unicode() == 0x7F;
}

}  // namespace

EntryFilter::EntryFilter(QLineEdit& edit, Rule rule)
    : QValidator(&edit), rule_(std::move(rule)), before_(edit.text()) {
  edit.setValidator(this);
  connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

QValidator::State EntryFilter::validate(QString& input, int& position) const {
  // The change replaced the characters between the common start and the common end.
  qsizetype start = 0;
  while (start < input.size() && start < before_.size() && input[start] == before_[start]) {
    ++start;
  }
  qsizetype end = 0;
  // Subtracting start keeps the two matches from overlapping: "11" becoming "111" matches 2 at the
  // front and 0 at the end, leaving one added character.
  while (end < input.size() - start && end < before_.size() - start &&
         input[input.size() - 1 - end] == before_[before_.size() - 1 - end]) {
    ++end;
  }
  const QString added = input.mid(start, input.size() - start - end);
  QString passed;
  for (const QChar character : added) {
    if (IsControl(character)) {
      continue;
    }
    if (const std::optional<QChar> kept = rule_(character)) {
      passed += *kept;
    }
  }
  if (passed.size() != added.size()) {
    const qsizetype dropped = added.size() - passed.size();
    // A cursor behind the added text moves back by the number dropped: "12" becoming "12a3" under
    // the digit rule ends as "123", cursor 4 to 3.
    if (position >= start + added.size()) {
      position -= static_cast<int>(dropped);
    } else if (position > start + passed.size()) {
      position = static_cast<int>(start + passed.size());
    }
  }
  input = input.left(start) + passed + input.right(end);
  // Refused characters are already cut from input, so no change is rejected as a whole.
  return Acceptable;
}

void EntryFilter::SetUnfiltered(QLineEdit& edit, const QString& text) {
  const QValidator* validator = edit.validator();
  edit.setValidator(nullptr);
  edit.setText(text);
  edit.setValidator(validator);
}

std::optional<QChar> NameCharacter(QChar character) {
  const std::optional<wchar_t> kept = FilterNameKey(static_cast<wchar_t>(character.unicode()));
  if (!kept) {
    return std::nullopt;
  }
  return QChar(static_cast<char16_t>(*kept));
}

std::optional<QChar> OctetCharacter(QChar character) {
  if (!OctetKeyPasses(static_cast<wchar_t>(character.unicode()))) {
    return std::nullopt;
  }
  return character;
}

}  // namespace kzd

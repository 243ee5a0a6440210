// EntryFilter: the character rule of the name and octet edits, applied to text however it
// arrives: typed, pasted (Ctrl+V, Shift+Insert, middle click), dropped or committed by an
// input method. Only the characters a change brings in pass the rule; what the edit held
// before stays as it was, so a loaded value shows unaltered.
#pragma once

#include <QPointer>
#include <QString>
#include <QValidator>
#include <functional>
#include <optional>

class QLineEdit;

namespace kzd {

class EntryFilter : public QValidator {
 public:
  // What one character becomes, or nullopt when it is dropped.
  using Rule = std::function<std::optional<QChar>(QChar)>;

  // Installs itself as the edit's validator; owned by the edit.
  EntryFilter(QLineEdit& edit, Rule rule);

  State validate(QString& input, int& position) const override;

  // Sets the edit's text as it is, without the rule.
  static void SetUnfiltered(QLineEdit& edit, const QString& text);

 private:
  Rule rule_;
  // The edit's text before the change being validated.
  QString before_;
};

// The name edit's rule: small letters become capitals; characters a key could not type into
// the name are dropped.
std::optional<QChar> NameCharacter(QChar character);
// The octet edits' rule: digits only.
std::optional<QChar> OctetCharacter(QChar character);

}  // namespace kzd

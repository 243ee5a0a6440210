// How the sequences and dialogs show a message to the operator: ShowMsgBox for every message and
// ShowTargetTxWarning for the one that can be turned off for the rest of the run.
#pragma once

#include <QString>

// showTargetTxWarning and kTargetTxWarningText: the setting form decides when the warning is
// due, so the flag and the text live with it.
#include "form_messages.h"

class QWidget;

namespace kzd {

// Shows the message modally over `caller`'s window and returns when the operator closed it.
// Icon kinds: 16 failure, 48 warning, 64 information; others show no picture.
void ShowMsgBox(const QString& text, QWidget* caller, int iconKind);

// The Target TX warning with "Don't ask me again".
void ShowTargetTxWarning(QWidget* caller);

}  // namespace kzd

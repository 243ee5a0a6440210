// How the sequences and dialogs show a message to the operator: ShowMsgBox for every message and
// ShowTargetTxWarning for the one that can be turned off for the rest of the run.
#pragma once

#include <QString>

class QWidget;

namespace kzd {

// Whether the Target TX warning is still offered in this run. The main window sets it while it
// initialises; ticking "Don't ask me again" clears it. Never stored anywhere.
extern bool showTargetTxWarning;

inline const QString kTargetTxWarningText = QStringLiteral(
    "In this KZD-01 Version, cannot select serveral Target TXs.\n"
    "If you want to select serveral TXs, please upgrade KZD-01 to the latest version.\n");

// Shows the message modally over `caller`'s window and returns when the operator closed it.
// Icon kinds: 16 failure, 48 warning, 64 information; others show no picture.
void ShowMsgBox(const QString& text, QWidget* caller, int iconKind);

// The Target TX warning with "Don't ask me again".
void ShowTargetTxWarning(QWidget* caller);

}  // namespace kzd

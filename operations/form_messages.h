// What the setting form shows the operator: warnings and refusals in a message box, and the
// several-TX warning with its "Don't ask me again" box. The GUI shows them in its message boxes,
// the command line prints them, tests record them.
#pragma once

#include <string>

#include "progress_view.h"

namespace kzd {

// Whether the several-TX warning is still to be offered. One flag for the whole run: the main
// window sets it when it opens; the warning box clears it when the operator ticks "Don't ask me
// again" and sets it again when the tick is removed. Never stored anywhere.
extern bool showTargetTxWarning;

inline constexpr const wchar_t* kTargetTxWarningText =
    L"In this KZD-01 Version, cannot select serveral Target TXs.\nIf you want to select serveral "
    L"TXs, please upgrade KZD-01 to the latest version.\n";

class FormMessages {
 public:
  virtual ~FormMessages() = default;
  // A message box with an icon kind (kMsgFailure, kMsgWarning, kMsgInformation); returns when
  // the operator has closed it.
  virtual void ShowMessage(const std::wstring& text, int kind) = 0;
  // The several-TX warning (kTargetTxWarningText, icon kind 64); the form asks for it only while
  // showTargetTxWarning is set. Its box updates the flag.
  virtual void ShowTargetTxWarning() = 0;
};

}  // namespace kzd

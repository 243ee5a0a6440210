// What a running sequence shows: a progress position, message boxes and its end.
#pragma once

#include <string>

namespace kzd {

// Icon kinds of the message boxes.
inline constexpr int kMsgFailure = 16;
inline constexpr int kMsgWarning = 48;
inline constexpr int kMsgInformation = 64;

// How a sequence's dialog ends.
inline constexpr int kEndOk = 1;
inline constexpr int kEndCancel = 2;

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Positions above 100 show as a full bar.
  virtual void SetProgress(int position) = 0;
  // Shows a message and returns when the operator has closed it.
  virtual void ShowMessage(const std::wstring& text, int kind) = 0;
  // The sequence is over; the host closes its dialog with this result.
  virtual void End(int result) = 0;
};

}  // namespace kzd

// kzd01ctl's exit status, the same for every verb so scripts can rely on it.
#pragma once

namespace kzd::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;     // the unit or the operation failed
inline constexpr int kExitBadInput = 2;   // bad command line or input
inline constexpr int kExitNotFound = 3;   // the unit was not found
inline constexpr int kExitNoAdapter = 4;  // no usable adapter or socket
// Stopped by a signal: 128 + the signal, as a shell reports a program the signal ended.
inline constexpr int kExitInterrupted = 130;  // SIGINT (Ctrl+C)
inline constexpr int kExitTerminated = 143;   // SIGTERM

}  // namespace kzd::cli

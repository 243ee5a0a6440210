#include "verb_guard.h"

#include <exception>
#include <string>

#include "cli_output.h"
#include "exit_codes.h"
#include "terminal_text.h"

namespace kzd::cli {

int RunGuarded(const std::function<int()>& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    // The text may quote what caused it: bytes from a file, a name from the system.
    PrintMessage("internal error: " + TerminalTextOfUtf8(error.what()));
  } catch (...) {
    PrintMessage("internal error: an exception of unknown type");
  }
  return kExitFailed;
}

}  // namespace kzd::cli

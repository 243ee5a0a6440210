// kzd01ctl: the command line of the KZD-01 setting tool, for scripts and headless use.
#include "echo_privilege.h"
#include "interrupt_signal.h"
#include "run_command_line.h"
#include "verb_guard.h"

int main(int argc, char** argv) {
  // Before anything reads the arguments, the environment or a file.
  kzd::OpenEchoSocketAndDropCapabilities();
  const int status =
      kzd::cli::RunGuarded([argc, argv] { return kzd::cli::RunCommandLine(argc, argv); });
  // Everything is closed by now; a caught Ctrl+C or SIGTERM ends the program by that signal.
  kzd::cli::EndByCaughtSignal();
  return status;
}

#include "run_command_line.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <vector>

#include "cli_output.h"
#include "command_line.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "verb.h"

namespace kzd::cli {

static_assert(kzd::kExitCommandLineBad == kExitBadInput);

int RunCommandLine(int argc, char** argv) {
  GlobalOptions options;
  CLI::App app("Finds and configures KZD-01 units on the LAN.", "kzd01ctl");
  // Before the verbs: they take the help's form over.
  kzd::UseManPageHelp(app, "Print these options (after a command: its options) and exit");
  app.set_version_flag("--version", std::string("kzd01ctl ") + KZD_VERSION,
                       "Print the version and exit");
  app.add_option(
         "--interface", options.interfaceName,
         "Network adapter (or address label) to use alone (default: every adapter that is up "
         "and broadcast-capable)")
      ->type_name("NAME");
  app.add_flag("--json", options.json, "Print results as JSON");
  // For scripts/bench: how long the search, the setting sequence and the self check took.
  app.add_flag("--timings", options.timings)->group("");
  app.footer(
      "Exit status: 0 done, 1 the unit or the operation failed (or an internal error), 2 bad\n"
      "command line or input, 3 unit not found, 4 no usable adapter or socket. Ctrl+C and\n"
      "SIGTERM end kzd01ctl by that signal once it has cleaned up: a shell reports 130 and 143.");
  // Global options may also follow the verb.
  app.fallthrough();

  const std::vector<Verb> verbs = {
      AddAdapterVerb(app, options), AddProbeVerb(app, options),     AddSearchVerb(app, options),
      AddBlinkVerb(app, options),   AddSelfCheckVerb(app, options), AddSetVerb(app, options),
      AddDoctorVerb(app, options),  AddApplyVerb(app, options),     AddLogVerb(app, options)};
  for (const Verb& verb : verbs) {
    verb.command->group("Commands");  // as the man page calls them
  }
  // Help and version are successes; every other parse failure is a bad command line.
  if (const std::optional<int> status = kzd::ParseCommandLine(app, argc, argv)) {
    return *status;
  }
  std::string names;
  for (const Verb& verb : verbs) {
    if (verb.command->parsed()) {
      CatchInterrupts();
      const int status = verb.run();
      // The search and the setting say where they were stopped; a signal that came during
      // another wait (a reply, an address probe) is told here once the verb has returned.
      if (InterruptSignal() != 0 && status != InterruptedExitStatus()) {
        PrintMessage("interrupted during " + verb.command->get_name());
        return InterruptedExitStatus();
      }
      return status;
    }
    names += " " + verb.command->get_name();
  }
  PrintMessage("a verb is needed:" + names + " (see --help)");
  return kExitBadInput;
}

}  // namespace kzd::cli

// The verbs of kzd01ctl. Each verb lives in its own file: it adds its subcommand and options
// to the command line and returns how to run it once the line is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace kzd::cli {

// Options that come before the verb and apply to every verb.
struct GlobalOptions {
  std::string interfaceName;  // empty: every usable adapter
  bool json = false;
  bool timings = false;  // report phase durations on stderr (benchmarks)
};

struct Verb {
  CLI::App* command = nullptr;
  std::function<int()> run;  // returns the exit status
};

Verb AddAdapterVerb(CLI::App& app, const GlobalOptions& options);
Verb AddProbeVerb(CLI::App& app, const GlobalOptions& options);
Verb AddSearchVerb(CLI::App& app, const GlobalOptions& options);
Verb AddBlinkVerb(CLI::App& app, const GlobalOptions& options);
Verb AddSelfCheckVerb(CLI::App& app, const GlobalOptions& options);
Verb AddSetVerb(CLI::App& app, const GlobalOptions& options);
Verb AddDoctorVerb(CLI::App& app, const GlobalOptions& options);
Verb AddApplyVerb(CLI::App& app, const GlobalOptions& options);
Verb AddLogVerb(CLI::App& app, const GlobalOptions& options);

}  // namespace kzd::cli

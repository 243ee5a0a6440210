// The setting tool's own command line, read before the instance lock and the window system so
// that --help and --version answer anywhere: while another copy runs, without a display, from
// a package check. Everything else (the Qt options, --interface) is read once the application
// exists.
#pragma once

namespace kzd {

enum class EarlyAnswer {
  kNone,  // start the tool
  kHelp,
  kVersion,
};

// The first --help, -h or --version among the options, or kNone. The value after --interface
// is not an option, and nothing after "--" is.
EarlyAnswer EarlyCommandLineAnswer(int argc, const char* const* argv);

// What --help prints.
const char* ToolHelpText();

// The short usage printed after a command-line error.
const char* ToolUsageText();

}  // namespace kzd

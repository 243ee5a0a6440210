/*
 * Finds a help or version request in the raw arguments and holds the texts that describe the
 * options. The scan reads nothing but argv, so it can run before any Qt object exists. The first
 * request found wins: "--version --help" gives the version.
 */
#include "tool_command_line.h"

#include <cstring>

namespace kzd {

EarlyAnswer EarlyCommandLineAnswer(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) {
      break;
    }
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      return EarlyAnswer::kHelp;
    }
    if (std::strcmp(argument, "--version") == 0) {
      return EarlyAnswer::kVersion;
    }
    // Options that take the next argument as their value.
    if (std::strcmp(argument, "--interface") == 0 || std::strcmp(argument, "--bench-idle") == 0 ||
        std::strcmp(argument, "--bench-soak") == 0) {
      // Skips the value, so "--interface --help" names an adapter and asks for no help. With the
      // value missing at the end, the index passes argc and the loop stops.
      ++i;
    }
  }
  return EarlyAnswer::kNone;
}

const char* ToolHelpText() {
  return "Usage: kzd01-setting-tool [options] [Qt options]\n"
         "Finds and configures KZD-01 units.\n"
         "\n"
         "Options:\n"
         "  --interface NAME  Use only the network adapter (or address label) NAME; by\n"
         "                    default every adapter that is up and broadcast-capable.\n"
         "  -h, --help        Print these options and exit.\n"
         "  --version         Print the version and exit.\n"
         "\n"
         "Qt's own options (-platform, -display, -style and the like) are accepted too.\n";
}

const char* ToolUsageText() {
  return "Usage: kzd01-setting-tool [--interface NAME] [Qt options]\n"
         "Try 'kzd01-setting-tool --help' for more.\n";
}

}  // namespace kzd

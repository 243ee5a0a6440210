#include <cstdio>

#include "echo_privilege.h"
#include "setting_tool_app.h"
#include "tool_command_line.h"

int main(int argc, char** argv) {
  // Before anything reads the arguments, the environment or a file.
  kzd::OpenEchoSocketAndDropCapabilities();
  // Answered before the instance lock and the window system, so scripts and package checks
  // can ask it anywhere, even while the tool runs or without a display.
  switch (kzd::EarlyCommandLineAnswer(argc, argv)) {
    case kzd::EarlyAnswer::kHelp:
      std::fputs(kzd::ToolHelpText(), stdout);
      return kzd::kExitDone;
    case kzd::EarlyAnswer::kVersion:
      std::printf("kzd01-setting-tool %s\n", KZD_VERSION);
      return kzd::kExitDone;
    case kzd::EarlyAnswer::kNone:
      break;
  }
  kzd::SettingToolApp app(argc, argv);
  return app.Run();
}

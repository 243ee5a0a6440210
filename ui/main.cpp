#include <cstdio>
#include <cstring>

#include "echo_privilege.h"
#include "setting_tool_app.h"

int main(int argc, char** argv) {
  // Before anything reads the arguments, the environment or a file.
  kzd::OpenEchoSocketAndDropCapabilities();
  // Answered before the instance lock and the window system, so scripts and package checks
  // can ask it anywhere, even while the tool runs or without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kzd01-setting-tool %s\n", KZD_VERSION);
    return 0;
  }
  kzd::SettingToolApp app(argc, argv);
  return app.Run();
}

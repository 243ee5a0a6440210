// SettingToolApp: the tool's start-up and shutdown. One copy per executable name runs;
// it starts the services in a fixed order, loads the skin (FindSkinFolder), runs the main window
// modally and ends when that window closes. A copy started while one runs asks the running one
// to come to the front (RaiseServer) and ends without a window.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "single_instance_lock.h"

class QApplication;

namespace kzd {

inline constexpr int kSkinApplyOptions = 7;

// Exit statuses: 0 after the main window closed (or when another copy runs), 2 for a bad
// command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;

class SettingToolApp {
 public:
  SettingToolApp(int& argc, char** argv);
  ~SettingToolApp();
  SettingToolApp(const SettingToolApp&) = delete;
  SettingToolApp& operator=(const SettingToolApp&) = delete;

  // Start-up, the main window, shutdown. Returns the exit status.
  int Run();

 private:
  int StartUp();
  int ShutDown(int status);

  int& argc_;
  char** argv_;
  std::string applicationName_;
  SingleInstanceLock instanceLock_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace kzd

// A private X desktop for GUI tests: an Xvfb server on a display number it picks itself, with
// a window manager on it (openbox, or metacity when KZD_TEST_WM=metacity: it follows Motif
// hints as the GNOME, KDE and Xfce managers do), and the X tools the tests act through: xdotool for
// real key and mouse events (XTest), xclip for the X selections and xprop for what the window
// manager sees of a window.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kzd::test {

class DesktopSession {
 public:
  DesktopSession() = default;
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;
  ~DesktopSession() { Stop(); }

  // Starts the server and the window manager and waits until the manager runs; false, with
  // Problem() saying why, when either cannot start on any of a few displays.
  bool Start();
  void Stop();

  // ":N" for DISPLAY.
  const std::string& Display() const { return display_; }
  const std::string& Problem() const { return problem_; }
  // How the window manager fares, for a failing test's message.
  std::string ManagerState() const;
  // The window manager the session runs: "openbox" or "metacity".
  static std::string ManagerName();

 private:
  // One try on the displays of this round.
  bool StartOnce(int round);

  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string display_;
  std::string problem_;
};

// The session of this test program; empty Problem() when it runs (desktop_test_app.cpp).
const DesktopSession& Desktop();

// Runs an X tool on the session's display; its standard output, or "" when it failed.
std::string RunXTool(const std::vector<std::string>& arguments);

// xprop's line for one property of a window, e.g. "_NET_WM_WINDOW_TYPE(ATOM) = ...".
std::string XProperty(unsigned long window, const std::string& property);

// Makes an external program (xclip) own the X selection "clipboard" or "primary" with `text`,
// as another application on the desktop would.
bool OwnSelection(const std::string& selection, const std::string& text);

}  // namespace kzd::test

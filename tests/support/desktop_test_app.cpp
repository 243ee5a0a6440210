// The QApplication of the desktop test programs, on a private X desktop (Xvfb and openbox)
// that the program starts before its first test and stops after its last. Linked into each
// desktop test program beside gtest's own main, in place of qt_test_app.cpp.
//
// Where the desktop cannot start, no QApplication is made and every test skips, saying why
// (DesktopTest).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>
#include <optional>
#include <string>

#include "desktop_session.h"
#include "modal_watch.h"
#include "private_runtime_dir.h"

namespace kzd::test {
namespace {

DesktopSession session;

class DesktopAppEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    kzd::test::WatchExpired() = [](const std::string& what) { ADD_FAILURE() << what; };
    runtimeDir_.emplace();
    if (!session.Start()) {
      return;
    }
    // The X server of the session, whatever desktop the program was started from.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    // The private desktop has no session bus. Pointing at none keeps the tests off the user's
    // bus and keeps D-Bus from starting one for the X display (whose set-up it never frees).
    std::string noBus = "unix:path=";
    noBus += runtimeDir_->Path();
    noBus += "/no-session-bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    session.Stop();
    runtimeDir_.reset();
  }

 private:
  int argc_ = 1;
  char name_[20] = "kzd-desktop-test";
  char* argv_[2] = {name_, nullptr};
  std::optional<PrivateRuntimeDir> runtimeDir_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DesktopAppEnvironment);

}  // namespace

const DesktopSession& Desktop() {
  return session;
}

}  // namespace kzd::test

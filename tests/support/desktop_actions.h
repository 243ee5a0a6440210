// What the desktop tests do on the private X desktop as a user would: wait for the window
// manager to frame and activate a window, press keys, type text and click, all as XTest events
// through xdotool to whatever has the X input focus or lies under the pointer.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <string>

#include "desktop_session.h"
#include "window_frame.h"

namespace kzd::test {

// Waits until the window manager has framed the window and made it the active one.
inline ::testing::AssertionResult Framed(QWidget* window) {
  // Generous: the desktop tests share the machine with builds.
  if (!QTest::qWaitForWindowExposed(window, 15000)) {
    return ::testing::AssertionFailure()
           << "not exposed on " << Desktop().Display() << "; " << Desktop().ManagerState() << "; "
           << RunXTool({"xwininfo", "-id", std::to_string(window->winId())});
  }
  if (!QTest::qWaitFor([window] { return ReportedFrame(*window).has_value(); })) {
    return ::testing::AssertionFailure() << "no frame reported";
  }
  // The client area is fitted to the frame on the next turn of the event loop.
  QTest::qWait(50);
  // The window manager may let a request to activate pass unanswered; it is asked again.
  for (int attempt = 0; attempt < 10 && !window->isActiveWindow(); ++attempt) {
    window->activateWindow();
    (void)QTest::qWaitFor([window] { return window->isActiveWindow(); }, 500);
  }
  if (!window->isActiveWindow()) {
    return ::testing::AssertionFailure() << "not active";
  }
  return ::testing::AssertionSuccess();
}

// Real key presses, e.g. "Escape" or "ctrl+v", to the window that has the X input focus.
inline void PressKeys(const std::string& keys) {
  RunXTool({"xdotool", "key", "--clearmodifiers", keys});
}

// Text typed key by key.
inline void TypeText(const std::string& text) {
  RunXTool({"xdotool", "type", "--delay", "30", text});
}

// A real click of the left button on `at` (the widget's centre when not given), in the
// widget's own coordinates.
inline void ClickOn(QWidget* widget, QPoint at = {-1, -1}) {
  const QPoint global = widget->mapToGlobal(at == QPoint(-1, -1) ? widget->rect().center() : at);
  RunXTool({"xdotool", "mousemove", "--sync", std::to_string(global.x()),
            std::to_string(global.y()), "click", "1"});
}

}  // namespace kzd::test

// The steps the GUI tests take before they test anything: the main window shown and active,
// and a search that ends after its first pass.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "main_window.h"
#include "modal_watch.h"
#include "search_progress_dialog.h"

namespace kzd::test {

// Shows `window` (or brings it back to the front) and waits until it is the active window.
inline ::testing::AssertionResult ShownAndActive(QWidget& window) {
  window.show();
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) {
    return ::testing::AssertionFailure() << "the window did not become active";
  }
  return ::testing::AssertionSuccess();
}

// Presses "Search Devices" and cancels the search as soon as its dialog shows, so the search
// ends after its first pass. The next modal window must be the search dialog.
inline void SearchCancelledAtOnce(MainWindow& window) {
  OnNextModal([](QWidget* modal) {
    auto* search = qobject_cast<SearchProgressDialog*>(modal);
    if (search == nullptr) {
      ADD_FAILURE() << "the search opened " << modal->windowTitle().toStdString();
      modal->close();
      return;
    }
    QTest::mouseClick(search->CancelButton(), Qt::LeftButton);
  });
  QTest::mouseClick(window.SearchButton(), Qt::LeftButton);
}

// The same, then the main window active again: the closed dialog leaves no window active on
// the offscreen desktop.
inline ::testing::AssertionResult SearchedOnePass(MainWindow& window) {
  SearchCancelledAtOnce(window);
  return ShownAndActive(window);
}

}  // namespace kzd::test

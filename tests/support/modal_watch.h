// Acting on a modal dialog from inside the test: the call that opens it blocks in exec(), so
// the action is queued first and runs once the dialog is the active modal widget.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <string>

namespace kzd::test {

// What a watch does when the window it waits for did not open in time. The test programs make
// it a failure of the running test (qt_test_app, desktop_test_app), so a watch cannot expire
// unnoticed while a later wait outlasts it; elsewhere it is said on stderr.
inline std::function<void(const std::string&)>& WatchExpired() {
  static std::function<void(const std::string&)> expired = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
  };
  return expired;
}

// Whether a watch's window must open (kExpected: its expiry is a failure) or is only guarded
// against (kGuard: `act` reports it, expiry is the good outcome).
enum class Watch { kExpected, kGuard };

// Runs `act` on the first active modal widget that `matches` within `timeoutMs`; nested
// dialogs need the match, since the dialog that opened them stays modal underneath. The widget
// must also be the active window: a dialog acted on before its own activation arrived could
// close while that activation is still queued, and the stale activation would then hand the
// keyboard to a hidden window, away from the dialog that follows.
inline void OnModalWhere(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
                         int timeoutMs = 5000, Watch watch = Watch::kExpected) {
  // Owned by the application, so a watch that never fired goes with it.
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(5);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(
      poll, &QTimer::timeout,
      [poll, clock, timeoutMs, watch, matches = std::move(matches), act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible() && modal->isActiveWindow() && matches(modal)) {
          poll->stop();
          poll->deleteLater();
          act(modal);
        } else if (clock.hasExpired(timeoutMs)) {
          poll->stop();
          poll->deleteLater();
          if (watch == Watch::kExpected) {
            WatchExpired()("no modal window to act on opened within " + std::to_string(timeoutMs) +
                           " ms");
          }
        }
      });
  poll->start();
}

// Runs `act` on the next modal widget that opens within `timeoutMs`. `act` must close it.
inline void OnNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  OnModalWhere([](QWidget*) { return true; }, std::move(act), timeoutMs);
}

// Acts on every modal widget of class T that shows while this lives, once each.
template <typename T>
class EachModal {
 public:
  explicit EachModal(std::function<void(T*)> act) {
    poll_.setInterval(5);
    QObject::connect(&poll_, &QTimer::timeout, [this, act = std::move(act)] {
      auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
      if (modal != nullptr && modal->isVisible() && modal->isActiveWindow() &&
          !modal->property(kSeen).toBool()) {
        modal->setProperty(kSeen, true);
        ++count_;
        act(modal);
      }
    });
    poll_.start();
  }
  int Count() const { return count_; }

 private:
  static constexpr const char* kSeen = "kzdTestSeen";
  QTimer poll_;
  int count_ = 0;
};

// The same for the next modal widget of class T.
template <typename T>
void OnNextModalOf(std::function<void(T*)> act, int timeoutMs = 5000) {
  OnModalWhere([](QWidget* modal) { return qobject_cast<T*>(modal) != nullptr; },
               [act = std::move(act)](QWidget* modal) { act(qobject_cast<T*>(modal)); }, timeoutMs);
}

// Runs `act` on the next popup menu that opens within `timeoutMs` (QMenu::exec runs an event
// loop of its own, as a modal dialog does). `act` must close it or pick an item.
inline void OnNextPopup(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(5);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(poll, &QTimer::timeout, [poll, clock, timeoutMs, act = std::move(act)] {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup != nullptr && popup->isVisible()) {
      poll->stop();
      poll->deleteLater();
      act(popup);
    } else if (clock.hasExpired(timeoutMs)) {
      poll->stop();
      poll->deleteLater();
      WatchExpired()("no popup menu to act on opened within " + std::to_string(timeoutMs) + " ms");
    }
  });
  poll->start();
}

}  // namespace kzd::test

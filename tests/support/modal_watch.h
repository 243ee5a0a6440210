// Acting on a modal dialog from inside the test: the call that opens it blocks in exec(), so
// the action is queued first and runs once the dialog is the active modal widget.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kzd::test {

// Runs `act` on the first active modal widget that `matches` within `timeoutMs`; nested
// dialogs need the match, since the dialog that opened them stays modal underneath.
inline void OnModalWhere(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act,
                         int timeoutMs = 5000) {
  // Owned by the application, so a watch that never fired goes with it.
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(5);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(poll, &QTimer::timeout,
                   [poll, clock, timeoutMs, matches = std::move(matches), act = std::move(act)] {
                     QWidget* modal = QApplication::activeModalWidget();
                     if (modal != nullptr && modal->isVisible() && matches(modal)) {
                       poll->stop();
                       poll->deleteLater();
                       act(modal);
                     } else if (clock.hasExpired(timeoutMs)) {
                       poll->stop();
                       poll->deleteLater();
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
      if (modal != nullptr && modal->isVisible() && !modal->property(kSeen).toBool()) {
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
    }
  });
  poll->start();
}

}  // namespace kzd::test

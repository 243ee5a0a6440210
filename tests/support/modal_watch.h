// Acting on a modal dialog from inside the test: the call that opens it blocks in exec(), so
// the action is queued first and runs once the dialog is the active modal widget.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kzd::test {

// Runs `act` on the next modal widget that opens within `timeoutMs`. `act` must close it.
inline void OnNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  auto waited = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, [poll, waited, timeoutMs, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    *waited += 5;
    if (modal != nullptr && modal->isVisible()) {
      poll->stop();
      poll->deleteLater();
      act(modal);
    } else if (*waited > timeoutMs) {
      poll->stop();
      poll->deleteLater();
    }
  });
  poll->start();
}

}  // namespace kzd::test

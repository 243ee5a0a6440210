#include "window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace kzd {
namespace {

QMargins MarginsOf(FrameAllowance frame) {
  return {frame.left, frame.top, frame.right, frame.bottom};
}

// The offscreen and minimal platforms have no window manager; the frame the offscreen one
// reports is a stand-in of its own.
bool HasWindowManager() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

std::optional<QMargins> ReportedFrame(const QWidget& window) {
  // Asked of the window itself: the widget's own frame geometry is brought up to date only
  // when the window moves or is resized, and framing it need do neither.
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || !window.isVisible() || !HasWindowManager()) {
    return std::nullopt;
  }
  const QMargins frame = handle->frameMargins();
  if (frame.isNull()) {
    return std::nullopt;
  }
  return frame;
}

QRect OuterGeometry(const QWidget& window, FrameAllowance assumed) {
  return window.geometry().marginsAdded(ReportedFrame(window).value_or(MarginsOf(assumed)));
}

OuterSizeKeeper::OuterSizeKeeper(QWidget& window, QSize outer, FrameAllowance assumed,
                                 Sizing sizing)
    : QObject(&window), window_(window), outer_(outer), sizing_(sizing) {
  Fit(MarginsOf(assumed));
  window.installEventFilter(this);
}

bool OuterSizeKeeper::eventFilter(QObject* watched, QEvent* event) {
  // The window manager frames the window after it was shown, and may frame it anew; no event
  // says so, but a framed window is exposed and painted again.
  const auto type = event->type();
  if (watched == &window_ && (type == QEvent::Show || type == QEvent::Move ||
                              type == QEvent::Resize || type == QEvent::Paint)) {
    if (const std::optional<QMargins> frame = ReportedFrame(window_); frame && *frame != fitted_) {
      // Not inside the paint or resize itself.
      QTimer::singleShot(0, this, [this] {
        if (const std::optional<QMargins> now = ReportedFrame(window_); now && *now != fitted_) {
          Fit(*now);
        }
      });
    }
  }
  return false;
}

void OuterSizeKeeper::Fit(const QMargins& frame) {
  const QMargins before = fitted_;
  fitted_ = frame;
  const int height = outer_.height() - frame.top() - frame.bottom();
  const int minWidth = outer_.width() - frame.left() - frame.right();
  if (sizing_ == Sizing::kFixed) {
    window_.setFixedSize(minWidth, height);
    return;
  }
  // The operator may have widened the window already; its outer width stays as it is.
  const int width = before.isNull() ? minWidth
                                    : window_.width() + before.left() + before.right() -
                                          frame.left() - frame.right();
  window_.setFixedHeight(height);
  window_.setMinimumWidth(minWidth);
  window_.resize(std::max(width, minWidth), height);
}

}  // namespace kzd

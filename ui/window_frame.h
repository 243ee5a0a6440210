// Window sizes of the tool are outer sizes: client area plus the frame and caption around it.
// Qt sizes only the client area and the window manager adds its own frame, so each window's
// client area is its outer size less its frame: the frame the window manager reports once it
// has framed the window, and until then (or without a window manager) a fixed allowance.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace kzd {

struct FrameAllowance {
  int left;
  int top;  // caption included
  int right;
  int bottom;
};

// A resizable window: sizing border and caption.
inline constexpr FrameAllowance kSizingFrame{8, 31, 8, 8};
// A dialog of fixed size: thin border and caption.
inline constexpr FrameAllowance kDialogFrame{3, 26, 3, 3};

inline constexpr QSize ClientSize(QSize outer, FrameAllowance frame) {
  return {outer.width() - frame.left - frame.right, outer.height() - frame.top - frame.bottom};
}
inline constexpr QSize OuterSize(QSize client, FrameAllowance frame) {
  return {client.width() + frame.left + frame.right, client.height() + frame.top + frame.bottom};
}

// Where a window of this outer size goes to stand centred over `area` (a window's frame or the
// screen): the top-left corner of its frame.
inline constexpr QPoint CentredOver(const QRect& area, QSize outer) {
  return {area.left() + (area.width() - outer.width()) / 2,
          area.top() + (area.height() - outer.height()) / 2};
}

// The frame the window manager reports around a top-level window; nullopt while it reports
// none (not framed yet, no window manager, the offscreen platform).
std::optional<QMargins> ReportedFrame(const QWidget& window);

// The window's outer rectangle: the reported one, or the client area grown by `assumed`.
QRect OuterGeometry(const QWidget& window, FrameAllowance assumed);

// Keeps a top-level window at its outer size: the client area is sized for the assumed frame
// at once and again for the reported frame whenever the window manager reports another one.
// A child of the window, so it lives as long as the window.
class OuterSizeKeeper : public QObject {
 public:
  enum class Sizing {
    kFixed,        // width and height fixed
    kFixedHeight,  // height fixed, at least the outer width wide
  };
  OuterSizeKeeper(QWidget& window, QSize outer, FrameAllowance assumed, Sizing sizing);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fit(const QMargins& frame);

  QWidget& window_;
  QSize outer_;
  Sizing sizing_;
  QMargins fitted_;
};

}  // namespace kzd

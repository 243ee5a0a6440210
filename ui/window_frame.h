// Window sizes of the tool are outer sizes: client area plus the frame and caption around it.
// Qt sizes only the client area and the window manager adds its own frame, so each window's
// client area is its outer size less the frame it was laid out for. This keeps every control's
// margins as designed whatever frame the desktop draws.
#pragma once

#include <QRect>
#include <QSize>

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

}  // namespace kzd

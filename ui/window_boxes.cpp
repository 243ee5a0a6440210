/*
 * Replaces a window's Motif hints on the X server each time the window is shown. UseWindowBoxes
 * attaches an event filter to the window; on a show event the filter has the five hint words
 * chosen for its kind of window and written as a property. Without an X connection the write does
 * nothing.
 */
#include "window_boxes.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstring>

namespace kzd {
namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHasFunctions = 1u << 0;
constexpr std::uint32_t kHasDecorations = 1u << 1;
// Bit 0 would mean "all except the bits named", so neither word uses it.
constexpr std::uint32_t kFunctionResize = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorSizingBorder = 1u << 2;
constexpr std::uint32_t kDecorTitle = 1u << 3;
constexpr std::uint32_t kDecorMenu = 1u << 4;

// For kDialog the words are 3, 4 + 32 = 36 and 2 + 8 + 16 = 26.
std::array<std::uint32_t, 5> MotifHints(WindowBoxes boxes) {
  switch (boxes) {
    case WindowBoxes::kMainWindow:
      return {kHasFunctions | kHasDecorations, kFunctionResize | kFunctionMove | kFunctionClose,
              kDecorBorder | kDecorSizingBorder | kDecorTitle | kDecorMenu, 0, 0};
    case WindowBoxes::kDialog:
      return {kHasFunctions | kHasDecorations, kFunctionMove | kFunctionClose,
              kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    case WindowBoxes::kProgress:
      break;
  }
  return {kHasFunctions | kHasDecorations, kFunctionMove, kDecorBorder | kDecorTitle, 0, 0};
}

void WriteMotifHints(const QWidget& window, WindowBoxes boxes) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) {
    return;
  }
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
  if (atom == nullptr) {
    return;
  }
  const std::array<std::uint32_t, 5> hints = MotifHints(boxes);
  // The property's type is the same atom as its name. Replace mode drops the words Qt wrote.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      atom->atom, atom->atom, 32, hints.size(), hints.data());
  // xcb only queues requests; this sends the change now.
  xcb_flush(connection);
  // The caller owns an xcb reply and releases it with free.
  std::free(atom);
}

class BoxesOnShow final : public QObject {
 public:
  BoxesOnShow(QWidget& window, WindowBoxes boxes)
      : QObject(&window), window_(window), boxes_(boxes) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The show event comes after Qt wrote its own hints and before the window is mapped.
    if (watched == &window_ && event->type() == QEvent::Show) {
      WriteMotifHints(window_, boxes_);
    }
    // Qt must still handle the event itself.
    return false;
  }

 private:
  QWidget& window_;
  WindowBoxes boxes_;
};

}  // namespace

void UseWindowBoxes(QWidget& window, WindowBoxes boxes) {
  // The window owns the filter as its parent. Call this once per window: Qt runs the newest filter
  // first, so an earlier call's hints would be written last and win.
  new BoxesOnShow(window, boxes);
}

}  // namespace kzd

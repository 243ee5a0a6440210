// The boxes and borders a window manager gives each window of the tool, told to it through
// the window's Motif hints on X. Qt derives those hints from the window flags but cannot say
// "caption without close box" (a window with none of the close, minimise and maximise flags
// gets every function) and offers every window the sizing function, so on X the hints are
// written here, after Qt made the window and before it is mapped. Elsewhere the window flags
// alone apply.
#pragma once

class QWidget;

namespace kzd {

enum class WindowBoxes {
  kMainWindow,  // caption, close box and sizing border
  kDialog,      // caption and close box, fixed size
  kProgress,    // caption alone, fixed size
};

// From the next show on, and at every later show.
void UseWindowBoxes(QWidget& window, WindowBoxes boxes);

}  // namespace kzd

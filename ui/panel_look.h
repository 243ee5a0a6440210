// The tool's dark panel look, shared by every window: the colours, the panel painting step and
// the one font all controls use.
#pragma once

#include <QColor>
#include <QFont>

class QPainter;
class QRect;
class QWidget;

namespace kzd {

inline const QColor kPanelMargin{0, 0, 0};
inline const QColor kBevelLight{62, 62, 62};
inline const QColor kBevelDark{22, 22, 22};
inline const QColor kPanelFace{37, 37, 37};
inline const QColor kPanelText{215, 215, 215};

// Black margin, a one-pixel bevel 6 pixels in (light top and left, dark bottom and right) and
// the face 7 pixels in. Every panelled window paints this first and its own drawing on top.
void PaintPanel(QPainter& painter, const QRect& client);

// "Arial" at 9 points; fontconfig maps Arial to Liberation Sans.
QFont PanelFont();

// Static texts (labels, check box captions) draw light text on the panel face.
void UsePanelTextColours(QWidget& control);

}  // namespace kzd

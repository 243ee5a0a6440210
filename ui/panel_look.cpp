/*
 * Paints a window's client area as margin, bevel and face, and supplies the font and palette for
 * the controls on it. The margin fill covers the whole area first; the bevel lines and the face
 * then overwrite its inside.
 */
#include "panel_look.h"

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QWidget>

namespace kzd {

void PaintPanel(QPainter& painter, const QRect& client) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(client, kPanelMargin);

  // QRect's right and bottom are inclusive, so a 41 by 23 client gives a bevel from 6 to 34 across
  // and 6 to 16 down. At 12 pixels or less in either direction only the margin shows.
  const QRect bevel = client.adjusted(6, 6, -6, -6);
  if (bevel.width() > 0 && bevel.height() > 0) {
    // Light edges first so the dark ones own the bottom-left and top-right corner pixels.
    painter.setPen(kBevelLight);
    painter.drawLine(bevel.left(), bevel.top(), bevel.right() - 1, bevel.top());
    painter.drawLine(bevel.left(), bevel.top(), bevel.left(), bevel.bottom() - 1);
    painter.setPen(kBevelDark);
    painter.drawLine(bevel.left(), bevel.bottom(), bevel.right(), bevel.bottom());
    painter.drawLine(bevel.right(), bevel.top(), bevel.right(), bevel.bottom());
  }

  const QRect face = client.adjusted(7, 7, -7, -7);
  if (face.width() > 0 && face.height() > 0) {
    painter.fillRect(face, kPanelFace);
  }
  painter.restore();
}

QFont PanelFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(9);
  return font;
}

void UsePanelTextColours(QWidget& control) {
  QPalette palette = control.palette();
  // Setting every group keeps the text colour the same when the window loses focus or the control
  // is disabled.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, kPanelText);
    palette.setColor(group, QPalette::Text, kPanelText);
    palette.setColor(group, QPalette::Window, kPanelFace);
  }
  control.setPalette(palette);
}

}  // namespace kzd

/*
 * Paints the panel into an off-screen image at a large and a small size and compares single pixels
 * with the shared colours, then checks the family and size of the panel font.
 */
#include "panel_look.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kzd {
namespace {

// Margin, bevel and face at the corners and edges, at two sizes.
TEST(PanelLookTest, PaintsMarginBevelAndFaceAtEverySize) {
  for (const QSize size : {QSize(909, 200), QSize(41, 23)}) {
    QImage image(size, QImage::Format_RGB32);
    // Magenta is none of the panel's colours, so a checked pixel that was left unpainted fails the
    // comparison.
    image.fill(Qt::magenta);
    {
      // The inner scope ends the painter before the pixels are read.
      QPainter painter(&image);
      PaintPanel(painter, image.rect());
    }
    // The last column and row. For 41 by 23 they are 40 and 22, so the light top edge ends at x 33
    // and the dark right edge is at x 34.
    const int r = size.width() - 1;
    const int b = size.height() - 1;
    struct Pixel {
      int x;
      int y;
      QColor colour;
    };
    const Pixel pixels[] = {
        {0, 0, kPanelMargin},         {5, 5, kPanelMargin},       {r, b, kPanelMargin},
        {r - 5, b - 5, kPanelMargin}, {6, 6, kBevelLight},        {r - 7, 6, kBevelLight},
        {6, b - 7, kBevelLight},      {r - 6, 6, kBevelDark},     {6, b - 6, kBevelDark},
        {r - 6, b - 6, kBevelDark},   {r - 6, b / 2, kBevelDark}, {r / 2, b - 6, kBevelDark},
        {7, 7, kPanelFace},           {r - 7, b - 7, kPanelFace}, {r / 2, b / 2, kPanelFace},
    };
    for (const Pixel& p : pixels) {
      EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour)
          << size.width() << "x" << size.height() << " at " << p.x << "," << p.y;
    }
  }
}

TEST(PanelLookTest, FontIsArialNinePoint) {
  const QFont font = PanelFont();
  EXPECT_EQ(font.family(), QStringLiteral("Arial"));
  EXPECT_EQ(font.pointSize(), 9);
}

}  // namespace
}  // namespace kzd

// Draws the tool's own pictures: the four 32 × 32 message-box pictures of the ProSkin skin and
// the program icon. Run it again after changing a drawing and commit the PNG files it writes.
//
//   kzd-draw-pictures MSGBOX_FOLDER ICON_FILE
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

// Drawings use a 32 × 32 grid whatever the size asked for: at size 64 each unit covers two pixels.
// The painter is scaled, not the finished image, so edges stay sharp.
QImage Draw(int size, const Drawing& drawing) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels; without this the area around a drawing would show them.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  drawing(painter);
  return image;
}

// A disc with a soft top light, the base of three of the pictures.
void Disc(QPainter& painter, QColor light, QColor dark) {
  // The light's centre lies up and left of the disc's centre at (16, 16). The farthest point of
  // the disc is about 21.7 units from it, so a radius of 22 brings the dark colour just to the
  // lower right rim.
  QRadialGradient fill(QPointF(12, 10), 22);
  fill.setColorAt(0, light);
  fill.setColorAt(1, dark);
  painter.setPen(QPen(dark.darker(160), 1));
  painter.setBrush(fill);
  // Radius 14.5 plus half the pen reaches from 1 to 31, so the rim is not cut off at the image's
  // edge.
  painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
}

// Both strokes run from 10.5 to 21.5 and so cross at the disc's centre, 16.
void Failure(QPainter& painter) {
  Disc(painter, QColor(236, 96, 86), QColor(168, 28, 24));
  painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
  painter.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

void Question(QPainter& painter) {
  Disc(painter, QColor(110, 170, 235), QColor(28, 84, 160));
  QPainterPath hook;
  hook.moveTo(11.5, 12);
  hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 12);
  hook.cubicTo(20.5, 15.5, 16, 15.5, 16, 19.5);
  painter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Disc leaves its gradient brush set, and drawPath would fill the open hook with it.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // The hook's round cap ends at 19.5 + 1.7 = 21.2 and the dot starts at 22.4, which keeps them
  // apart.
  painter.drawEllipse(QPointF(16, 24.5), 2.1, 2.1);
}

void Warning(QPainter& painter) {
  QPainterPath triangle;
  triangle.moveTo(16, 2.5);
  triangle.lineTo(30, 28.5);
  triangle.lineTo(2, 28.5);
  // Closing the path gives the top corner a round join like the other two.
  triangle.closeSubpath();
  QLinearGradient fill(0, 2, 0, 29);
  fill.setColorAt(0, QColor(255, 214, 92));
  fill.setColorAt(1, QColor(226, 150, 18));
  painter.setPen(QPen(QColor(150, 96, 8), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(fill);
  painter.drawPath(triangle);
  painter.setPen(QPen(QColor(40, 30, 10), 3.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 11), QPointF(16, 19));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 30, 10));
  painter.drawEllipse(QPointF(16, 24), 2, 2);
}

// The stem and the two bars overlap; all are white without an outline, so they read as one letter.
void Information(QPainter& painter) {
  Disc(painter, QColor(110, 170, 235), QColor(28, 84, 160));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
  painter.drawRoundedRect(QRectF(14, 14, 4, 11), 1.2, 1.2);
  painter.drawRect(QRectF(12, 14, 4, 2.2));
  painter.drawRect(QRectF(12, 23.2, 8, 2.2));
}

// The program icon: a dark unit with a status light and two radio waves.
void ProgramIcon(QPainter& painter) {
  QLinearGradient body(0, 8, 0, 30);
  body.setColorAt(0, QColor(88, 88, 88));
  body.setColorAt(1, QColor(40, 40, 40));
  painter.setPen(QPen(QColor(16, 16, 16), 1));
  painter.setBrush(body);
  painter.drawRoundedRect(QRectF(2.5, 15.5, 27, 13), 3, 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(96, 220, 110));
  painter.drawEllipse(QPointF(8, 22), 2.4, 2.4);
  painter.setBrush(QColor(215, 215, 215));
  painter.drawRect(QRectF(14, 21, 11, 2));
  painter.setPen(QPen(QColor(110, 170, 235), 2.2, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this arc
  // runs from 20° to 120°. Both rectangles are centred on (22, 10), which makes the waves
  // concentric with radii 5 and 9.
  painter.drawArc(QRectF(17, 5, 10, 10), 20 * 16, 100 * 16);
  painter.drawArc(QRectF(13, 1, 18, 18), 25 * 16, 90 * 16);
}

bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Made before the count is checked, as Qt takes its own options, such as -platform, out of argc
  // and argv.
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s MSGBOX_FOLDER ICON_FILE\n", argv[0]);
    return 2;
  }
  const QDir msgBox(QString::fromLocal8Bit(argv[1]));
  // File names do not follow the drawings' names: the cross goes to se.png and the triangle to
  // error.png.
  bool ok = Save(Draw(32, Failure), msgBox.filePath(QStringLiteral("se.png")));
  // Save stands before "&& ok" so that a failed file does not keep the later ones from being
  // written.
  ok = Save(Draw(32, Question), msgBox.filePath(QStringLiteral("confirmation.png"))) && ok;
  ok = Save(Draw(32, Warning), msgBox.filePath(QStringLiteral("error.png"))) && ok;
  ok = Save(Draw(32, Information), msgBox.filePath(QStringLiteral("info.png"))) && ok;
  ok = Save(Draw(32, ProgramIcon), QString::fromLocal8Bit(argv[2])) && ok;
  return ok ? 0 : 1;
}

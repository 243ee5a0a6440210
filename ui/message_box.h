// The tool's own modal message boxes: MessageBox (OK only) for every message after start-up,
// and DontAskAgainBox, which adds "Don't ask me again" for the Target TX warning. Both size
// themselves to their text, centre over the window that opened them and show a picture chosen
// by the icon kind.
#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QCheckBox;
class QFontMetrics;
class QLabel;
class QPushButton;

namespace kzd {

inline const QString kMsgBoxCaption = QStringLiteral("KZD-01 setting tool");
inline const QString kDontAskAgainText = QStringLiteral("Don't ask me again");
inline const QString kShowReasonsText = QStringLiteral("Show Reasons");

struct MsgTextExtent {
  int width = 0;
  int height = 0;
  friend bool operator==(const MsgTextExtent&, const MsgTextExtent&) = default;
};

// Message texts are measured for a font of 16-pixel lines, the heavier face a window's drawing
// context holds by default, and drawn in the lighter 9-point face, so they always fit.
QFont MsgMeasureFont();

// Pixel extent of a text whose lines are separated by "\n". An empty line counts as tall as the
// line before it (16 pixels when it is the first), so a trailing "\n" adds one line.
MsgTextExtent MeasureMsgText(const QFontMetrics& metrics, const QString& text);

// Outer size of a box for a measured text.
QSize MsgBoxSize(MsgTextExtent extent);

// The picture of an icon kind in the skin folder `skinFolder`; empty for kinds without one.
QString MsgBoxPicturePath(int iconKind, const QString& skinFolder);

// Where the boxes take their pictures from: the loaded skin's folder, or without a skin (the
// windows used on their own) the working directory's Styles/ProSkin.
QString MsgBoxPictureFolder();

class MessageBox : public QDialog {
  Q_OBJECT

 public:
  MessageBox(QWidget* owner, const QString& text, int iconKind, MsgTextExtent extent);

  const QImage& Picture() const { return picture_; }
  QLabel* TextStatic() const { return textStatic_; }
  QPushButton* OkButton() const { return okButton_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  int iconKind_;
  QImage picture_;
  int textWidth_;
  int textHeight_;
  QLabel* textStatic_;
  QPushButton* okButton_;
  QString text_;
  QWidget* owner_;
};

// A message that offers the reasons why no unit was found: "Show Reasons" accepts it, OK and
// Esc reject it.
class ReasonsOfferBox : public MessageBox {
  Q_OBJECT

 public:
  ReasonsOfferBox(QWidget* owner, const QString& text, int iconKind, MsgTextExtent extent);

  QPushButton* ReasonsButton() const { return reasonsButton_; }

 private:
  QPushButton* reasonsButton_;
};

class DontAskAgainBox : public MessageBox {
  Q_OBJECT

 public:
  DontAskAgainBox(QWidget* owner, const QString& text, int iconKind, MsgTextExtent extent);

  QCheckBox* CheckBox() const { return checkBox_; }

 private:
  void OnCheckBoxClicked(bool ticked);

  QLabel* checkLabel_;
  QCheckBox* checkBox_;
};

}  // namespace kzd

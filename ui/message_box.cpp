/*
 * Builds the modal message boxes from a text extent measured beforehand: the outer size is derived
 * from the extent, and the text, picture and buttons are then placed at fixed offsets. The kind
 * selects a picture from the skin's folder, and a kind without one leaves the corner empty. Two
 * variants extend the plain box: one widens it for a second button and changes what accept means,
 * the other adds a check box that writes a flag shared by the whole program. Each box centres
 * itself over its owner's window when it is shown.
 */
#include "message_box.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>

#include "dialog_units.h"
#include "panel_look.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

constexpr int kFirstLineHeight = 16;
constexpr QPoint kTextOrigin{71, 9};
constexpr QRect kPictureRect{11, 12, 32, 32};
constexpr QSize kOkButtonSize{88, 21};
constexpr int kOkButtonLift = 31;
// Template places of the check box and its label, in dialog units.
constexpr QRect kCheckBoxUnits{46, 30, 11, 11};
constexpr QRect kCheckLabelUnits{60, 31, 172, 11};
// The reasons offer's two buttons side by side, with a margin either side.
constexpr int kReasonsButtonWidth = 100;
constexpr int kButtonGap = 8;
// 100 + 8 + 88 = 196 pixels, so with both margins the box must be at least 236 wide.
constexpr int kButtonPairWidth = kReasonsButtonWidth + kButtonGap + kOkButtonSize.width();
constexpr int kButtonPairMargin = 20;

// The extent of a text widened until the box holds both buttons.
MsgTextExtent WithRoomForTwoButtons(MsgTextExtent extent) {
  // One more pixel of text widens the box by one or not at all, so the loop ends at the first
  // width that fits. A text 100 wide grows to 154, which gives exactly 236.
  while (MsgBoxSize(extent).width() < kButtonPairWidth + 2 * kButtonPairMargin) {
    ++extent.width;
  }
  return extent;
}

}  // namespace

// Used for measuring; the box itself sets its text in PanelFont.
QFont MsgMeasureFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(14);
  font.setBold(true);
  return font;
}

// Lines break only at "\n", and the widest one sets the width. An empty line takes the height of
// the last line with text, or 16 if there was none yet, so an empty message measures 0 by 16.
MsgTextExtent MeasureMsgText(const QFontMetrics& metrics, const QString& text) {
  MsgTextExtent extent;
  int lineHeight = kFirstLineHeight;
  for (const QString& piece : text.split(QLatin1Char('\n'))) {
    extent.width = std::max(extent.width, metrics.horizontalAdvance(piece));
    if (piece.isEmpty()) {
      extent.height += lineHeight;
    } else {
      lineHeight = metrics.height();
      extent.height += lineHeight;
    }
  }
  return extent;
}

QSize MsgBoxSize(MsgTextExtent extent) {
  // Narrow texts get a wider share of margin than wide ones; the division rounds toward zero.
  return {extent.width + (150 - extent.width) / 6 + 82, extent.height + 83};
}

QString MsgBoxPicturePath(int iconKind, const QString& skinFolder) {
  const char* name = nullptr;
  // Only the upper four bits of the low byte count, so 16 and 20 both give se.png.
  switch (iconKind & 0xF0) {
    case 0x10:
      name = "se.png";
      break;
    case 0x20:
      name = "confirmation.png";
      break;
    case 0x30:
      name = "error.png";
      break;
    case 0x40:
      name = "info.png";
      break;
    default:
      return {};
  }
  return skinFolder + QStringLiteral("/MsgBox/") + QString::fromLatin1(name);
}

QString MsgBoxPictureFolder() {
  const SkinManager& skin = SkinManager::Instance();
  // Without a loaded skin the default subfolder is used, less its first character.
  return skin.IsLoaded() ? skin.Folder() : kSkinSubfolder.mid(1);
}

MessageBox::MessageBox(QWidget* owner, const QString& message, int kind, MsgTextExtent extent)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      iconKind_(kind),
      textWidth_(extent.width),
      textHeight_(extent.height),
      textStatic_(new QLabel(this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      text_(message),
      owner_(owner) {
  setWindowTitle(kMsgBoxCaption);
  setModal(true);

  const QSize outer = MsgBoxSize(extent);
  const QSize client = ClientSize(outer, kDialogFrame);
  setFixedSize(client);
  UseWindowBoxes(*this, WindowBoxes::kDialog);

  // Messages can quote what units report; never read them as markup.
  textStatic_->setTextFormat(Qt::PlainText);
  textStatic_->setText(text_);
  textStatic_->setGeometry(QRect(kTextOrigin, QSize(textWidth_, textHeight_)));
  textStatic_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  textStatic_->setFont(PanelFont());
  UsePanelTextColours(*textStatic_);

  // The button is 21 high and starts 31 above the client's lower edge, which leaves 10 pixels
  // below it.
  okButton_->setGeometry((outer.width() - kOkButtonSize.width()) / 2,
                         client.height() - kOkButtonLift, kOkButtonSize.width(),
                         kOkButtonSize.height());
  okButton_->setFont(PanelFont());
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  const QString path = MsgBoxPicturePath(iconKind_, MsgBoxPictureFolder());
  // A missing or unreadable picture leaves the corner empty; nothing else depends on it.
  if (!path.isEmpty()) {
    picture_.load(path);
  }
  okButton_->setFocus();
}

void MessageBox::showEvent(QShowEvent* event) {
  // Centred on the window that opened the box, frame included.
  if (owner_ != nullptr) {
    // The outer size is worked out again from the stored extent, so it does not depend on a frame
    // that may not exist before the box is shown.
    move(CentredOver(owner_->window()->frameGeometry(), MsgBoxSize({textWidth_, textHeight_})));
  }
  QDialog::showEvent(event);
}

void MessageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kPanelFace);
  if (!picture_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(kPictureRect, picture_);
  }
}

ReasonsOfferBox::ReasonsOfferBox(QWidget* owner, const QString& message, int kind,
                                 MsgTextExtent extent)
    : MessageBox(owner, message, kind, WithRoomForTwoButtons(extent)),
      reasonsButton_(new QPushButton(kShowReasonsText, this)) {
  const QRect ok = OkButton()->geometry();
  // The base was given the same widened extent, so this width matches the real box. At the minimum
  // of 236 the first button starts at 20 and OK at 128.
  const int left = (MsgBoxSize(WithRoomForTwoButtons(extent)).width() - kButtonPairWidth) / 2;
  reasonsButton_->setGeometry(left, ok.y(), kReasonsButtonWidth, ok.height());
  OkButton()->move(left + kReasonsButtonWidth + kButtonGap, ok.y());
  reasonsButton_->setFont(PanelFont());
  // OK only closes the message; the reasons are what the operator most likely wants.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  // Accept now means "show the reasons". OK gives the same result as Esc or the close box, which
  // reject a dialog by default.
  connect(OkButton(), &QPushButton::clicked, this, &QDialog::reject);
  connect(reasonsButton_, &QPushButton::clicked, this, &QDialog::accept);
  OkButton()->setDefault(false);
  reasonsButton_->setDefault(true);
  setTabOrder(reasonsButton_, OkButton());
  reasonsButton_->setFocus();
}

DontAskAgainBox::DontAskAgainBox(QWidget* owner, const QString& message, int kind,
                                 MsgTextExtent extent)
    : MessageBox(owner, message, kind, extent),
      checkLabel_(new QLabel(kDontAskAgainText, this)),
      checkBox_(new QCheckBox(this)) {
  // Dialog units scale with the font, so these places follow PanelFont, unlike the pixel offsets
  // of the base box.
  checkBox_->setGeometry(DialogUnitsToPixels(kCheckBoxUnits, PanelFont()));
  checkLabel_->setGeometry(DialogUnitsToPixels(kCheckLabelUnits, PanelFont()));
  checkLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  checkLabel_->setFont(PanelFont());
  UsePanelTextColours(*checkLabel_);
  UsePanelTextColours(*checkBox_);
  // Every warning starts unticked.
  checkBox_->setChecked(false);
  // The signal is clicked and not toggled, so only the operator can change the flag; setChecked
  // above does not.
  connect(checkBox_, &QCheckBox::clicked, this, &DontAskAgainBox::OnCheckBoxClicked);
}

void DontAskAgainBox::OnCheckBoxClicked(bool ticked) {
  // Takes effect at the click, however the box is closed afterwards, and unticking turns the
  // warning back on.
  showTargetTxWarning = !ticked;
}

}  // namespace kzd

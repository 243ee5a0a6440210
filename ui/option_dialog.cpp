#include "option_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <utility>

#include "option_operations.h"
#include "panel_look.h"
#include "show_msg_box.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

const QColor kTitleText{215, 215, 215};
const QColor kLabelText{150, 150, 150};
const QColor kReportFace{59, 59, 59};
const QColor kSeparatorLight{66, 66, 66};
const QColor kSeparatorDark{22, 22, 22};
const QColor kReportFrame{22, 22, 22};

constexpr int kValueLeft = 130;
// From (19, 221) to (332, 341), right and bottom exclusive; the box sits one pixel inside.
constexpr QRect kReportFrameRect{19, 221, 313, 120};

struct LabelPlace {
  const char* text;
  QRect rect;
  bool title;
};

constexpr LabelPlace kLabels[] = {
    {"Name:", {22, 16, 37, 13}, false},        {"IP Address:", {22, 35, 63, 13}, false},
    {"Subnet Mask:", {22, 54, 74, 13}, false}, {"Location:", {22, 73, 74, 13}, false},
    {"Target TX:", {22, 92, 74, 13}, false},   {"Remote CH:", {22, 111, 74, 15}, false},
    {"Version:", {22, 131, 63, 15}, false},    {"Power LED Blink", {22, 163, 93, 13}, true},
    {"Self Check", {22, 193, 61, 13}, true},
};

QFont TitleFont() {
  QFont font = PanelFont();
  font.setBold(true);
  return font;
}

void UseTextColour(QWidget& control, const QColor& text) {
  QPalette palette = control.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
  }
  control.setPalette(palette);
}

// The report box's text starts 6 pixels in from the left and 4 down from the top, on the box's
// own colour.
class ReportEdit final : public QPlainTextEdit {
 public:
  explicit ReportEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setViewportMargins(6, 4, 0, 0);
    setAutoFillBackground(true);
  }
};

// The edit control keeps the report's line ends; Qt's text box wants bare line feeds.
QString DisplayText(const std::wstring& report) {
  QString text = QString::fromStdWString(report);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

QPoint OptionDialogPosition(const QRect& mainWindow) {
  const int left = mainWindow.left();
  const int right = left + mainWindow.width();
  int top = mainWindow.top();
  const int bottom = top + mainWindow.height();
  const int spare = bottom - top - kOptionDialogSize.height();
  if (top + spare / 2 < 0) {
    top = -(spare / 2);
  }
  return {left + (right - left - kOptionDialogSize.width()) / 2,
          top + (bottom - top - kOptionDialogSize.height()) / 2};
}

OptionDialog::OptionDialog(QWidget* parent, UnitLink& comm, const DeviceListView& list)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      comm_(comm),
      list_(list),
      ledButton_(new QPushButton(QStringLiteral("Start"), this)),
      selfCheckButton_(new QPushButton(QStringLiteral("Start"), this)),
      reportBox_(new ReportEdit(this)) {
  setWindowTitle(QStringLiteral("Option - "));
  setModal(true);
  setFont(PanelFont());
  if (parent != nullptr) {
    setWindowIcon(parent->window()->windowIcon());
  }
  reportBox_->setReadOnly(true);
  reportBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reportBox_->setFrameShape(QFrame::NoFrame);
  connect(ledButton_, &QPushButton::clicked, this, &OptionDialog::BlinkPowerLed);
  connect(selfCheckButton_, &QPushButton::clicked, this, &OptionDialog::RunSelfCheck);
  qApp->installEventFilter(this);
}

OptionDialog::~OptionDialog() {
  // Only when the event loop was ended under a running operation: its continuation must not
  // reach a dialog that is gone.
  if (busy_) {
    comm_.CancelWait();
  }
}

void OptionDialog::AbandonOpening() {
  if (opening_) {
    abandoned_ = true;
  }
}

void OptionDialog::reject() {
  if (busy_) {
    // Esc and the close box wait for the running blink or self check, whose report shows.
    closeRequested_ = true;
    return;
  }
  QDialog::reject();
}

void OptionDialog::StartOperation() {
  busy_ = true;
  ShowBusy();
}

void OptionDialog::EndOperation() {
  busy_ = false;
  ShowBusy();
  if (closeRequested_) {
    closeRequested_ = false;
    QDialog::reject();
  }
}

void OptionDialog::ShowBusy() {
  // A second Start while one runs would be lost: the buttons show that they take none.
  ledButton_->setEnabled(!busy_);
  selfCheckButton_->setEnabled(!busy_);
  if (busy_ != testAttribute(Qt::WA_SetCursor)) {
    busy_ ? setCursor(Qt::BusyCursor) : unsetCursor();
  }
}

int OptionDialog::exec() {
  if (!PrepareToShow()) {
    setResult(Rejected);
    return Rejected;
  }
  return QDialog::exec();
}

bool OptionDialog::PrepareToShow() {
  const int row = list_.SelectedRow();
  const DeviceNode* selected = SelectedUnit(comm_, list_);
  if (selected == nullptr) {
    return false;
  }
  const DeviceNode unit = *selected;
  // The dialog shows only once the unit has answered, so its check waits here, in a loop of
  // its own that keeps the windows painted and leaves the operator's input for afterwards.
  std::optional<bool> reachable;
  QEventLoop waiting;
  opening_ = true;
  IsUnitReachable(comm_, unit, [&reachable, &waiting](bool passed) {
    reachable = passed;
    waiting.quit();
  });
  if (!reachable) {
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
  }
  opening_ = false;
  if (!reachable) {
    // The loop was ended from outside (the program is quitting): the check's continuation
    // refers to this frame and must never run.
    comm_.CancelWait();
    return false;
  }
  if (abandoned_) {
    return false;  // the main window is closing: neither the dialog nor a message opens
  }
  if (!*reachable) {
    // The dialog never shows, so the message stands over the main window.
    ShowMsgBox(QString::fromWCharArray(kUnreachableUnitMessage),
               parentWidget() != nullptr ? parentWidget() : this, kMsgFailure);
    return false;
  }

  new OuterSizeKeeper(*this, kOptionDialogSize, kDialogFrame, OuterSizeKeeper::Sizing::kFixed);
  UseWindowBoxes(*this, WindowBoxes::kDialog);
  if (parentWidget() != nullptr) {
    move(OptionDialogPosition(parentWidget()->window()->frameGeometry()));
  }
  setWindowTitle(windowTitle() + QStringLiteral("[") +
                 QString::fromStdWString(list_.CellText(row, kColumnName)) + QStringLiteral("]"));

  for (const LabelPlace& place : kLabels) {
    auto* label = new QLabel(QString::fromLatin1(place.text), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(place.title ? TitleFont() : PanelFont());
    // The bold titles run a few pixels wider in the fonts Linux substitutes for Arial; they
    // grow into the free space before the buttons rather than lose their last letters.
    QRect rect = place.rect;
    rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
    label->setGeometry(rect);
    UseTextColour(*label, place.title ? kTitleText : kLabelText);
  }
  ledButton_->setFont(PanelFont());
  selfCheckButton_->setFont(PanelFont());
  reportBox_->setFont(PanelFont());
  ledButton_->setGeometry(130, 157, 100, 26);
  selfCheckButton_->setGeometry(130, 189, 100, 26);
  reportBox_->setGeometry(20, 222, 312, 118);
  QPalette palette = reportBox_->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, kReportFace);
    palette.setColor(group, QPalette::Window, kReportFace);
    palette.setColor(group, QPalette::Text, kPanelText);
  }
  reportBox_->setPalette(palette);

  unitName_ = list_.CellText(row, kColumnName);
  unitIpText_ = list_.CellText(row, kColumnIp);
  unitMaskText_ = list_.CellText(row, kColumnMask);
  unitLocationText_ = list_.CellText(row, kColumnLocation);
  unitTargetTxText_ = list_.CellText(row, kColumnTargetTx);
  unitRemoteChText_ = list_.CellText(row, kColumnRemoteCh);
  unitVersionText_ = list_.CellText(row, kColumnVersion);

  report_.clear();
  ShowReport();
  // No control takes the focus, so Enter, Space and the arrows start from nothing: the dialog
  // holds it itself, and the desktop's activation does not hand it to the first button.
  for (QPushButton* button : {ledButton_, selfCheckButton_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  setFocus(Qt::OtherFocusReason);
  return true;
}

void OptionDialog::BlinkPowerLed() {
  if (busy_) {
    return;
  }
  StartOperation();
  kzd::BlinkPowerLed(comm_, list_, [this] { EndOperation(); });
}

void OptionDialog::RunSelfCheck() {
  if (busy_) {
    return;
  }
  report_.clear();
  ShowReport();
  if (SelectedUnit(comm_, list_) == nullptr) {
    return;
  }
  // The box shows empty while the tests run; the whole report shows at once.
  StartOperation();
  kzd::RunSelfCheck(comm_, list_, [this](const std::wstring& done) {
    report_ = done;
    ShowReport();
    EndOperation();
  });
}

void OptionDialog::ShowReport() {
  reportBox_->setPlainText(DisplayText(report_));
  reportBox_->verticalScrollBar()->setValue(reportBox_->verticalScrollBar()->maximum());
}

bool OptionDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only this dialog and its controls; a message box over it is a window of its own.
  if (widget != nullptr && widget->window() == this && FilterEvent(widget, event)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool OptionDialog::FilterEvent(QWidget* receiver, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton) {
    return true;
  }
  if (event->type() == QEvent::ContextMenu) {
    return true;
  }
  if (event->type() != QEvent::KeyPress) {
    return false;
  }
  const int key = static_cast<const QKeyEvent*>(event)->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    return true;
  }
  if (key == Qt::Key_Down && receiver == ledButton_) {
    selfCheckButton_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if (key == Qt::Key_Up && receiver == selfCheckButton_) {
    ledButton_->setFocus(Qt::OtherFocusReason);
    return true;
  }
  return false;
}

void OptionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(kSeparatorLight);
  painter.drawLine(26, 150, 300, 150);
  painter.setPen(kSeparatorDark);
  painter.drawLine(26, 151, 300, 151);

  QFont valueFont(QStringLiteral("Arial"));
  valueFont.setStyleHint(QFont::SansSerif);
  valueFont.setPixelSize(12);
  painter.setFont(valueFont);
  painter.setPen(kPanelText);
  const std::pair<const std::wstring*, int> values[] = {
      {&unitName_, 16},         {&unitIpText_, 35},       {&unitMaskText_, 54},
      {&unitLocationText_, 73}, {&unitTargetTxText_, 92}, {&unitRemoteChText_, 111},
      {&unitVersionText_, 130},
  };
  for (const auto& [text, top] : values) {
    painter.drawText(QRect(kValueLeft, top, width() - kValueLeft, 20),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdWString(*text));
  }

  // Under the report box, which covers its right edge; the rest frames the box.
  painter.setPen(kReportFrame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(kReportFrameRect.adjusted(0, 0, -1, -1));
}

}  // namespace kzd

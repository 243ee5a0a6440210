#include "setting_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>

#include "entry_filter.h"
#include "name_entry.h"
#include "panel_look.h"
#include "setting_progress_dialog.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "unit_changes.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

constexpr QSize kOuterSize{318, 495};

constexpr std::array<int, 4> kOctetLefts = {109, 157, 204, 253};
constexpr std::array<int, 3> kDotLefts = {151, 199, 247};
constexpr int kIpTop = 74;
constexpr int kMaskTop = 108;
constexpr QSize kOctetSize{40, 26};
// The dots sit 12 pixels below the top of their row of edits.
constexpr int kDotDrop = 12;

constexpr std::array<QRect, kTargetTxBoxCount> kTargetTxRects = {
    QRect{46, 223, 70, 18}, QRect{166, 223, 120, 18}, QRect{46, 250, 120, 18},
    QRect{166, 250, 120, 18}, QRect{46, 277, 120, 18}};
constexpr std::array<QRect, kChannelBoxCount> kChannelRects = {
    QRect{166, 323, 120, 18}, QRect{166, 350, 120, 18}, QRect{166, 377, 120, 18}};

const QColor kTitleText{0x96, 0x96, 0x96};
const QColor kDisabledBoxText{0x78, 0x78, 0x78};
const QColor kGrooveLight{0x42, 0x42, 0x42};
const QColor kGrooveDark{0x16, 0x16, 0x16};
// Titles and the groove under each: the groove runs from x 110 to 292.
constexpr int kGrooveLeft = 110;
constexpr int kGrooveRight = 291;

bool IsRightButton(const QEvent* event) {
  const auto type = event->type();
  return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

// The focus went to another window (a message box, another program) rather than to another
// control: the entry was not left, and checking it then would stack message boxes.
bool LeftForAnotherWindow(const QFocusEvent& focus) {
  return focus.reason() == Qt::ActiveWindowFocusReason || focus.reason() == Qt::PopupFocusReason;
}

QLabel* MakeLabel(const QString& caption, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setTextFormat(Qt::PlainText);
  UsePanelTextColours(*label);
  return label;
}

// A check box that toggles wherever its placement is clicked, not only on its mark and
// caption: the boxes are 120 pixels wide for captions as short as "WM".
class WholeAreaCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

QCheckBox* MakeBox(QWidget* parent) {
  auto* box = new WholeAreaCheckBox(parent);
  UsePanelTextColours(*box);
  // The channel boxes are disabled until "Custom" is checked; the operator must see that.
  QPalette palette = box->palette();
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledBoxText);
  box->setPalette(palette);
  return box;
}

void ShowBox(QCheckBox& widget, const CheckBoxState& state, const QString& group) {
  widget.setText(QString::fromStdWString(state.caption));
  widget.setAccessibleName(group + QLatin1Char(' ') + widget.text());
  widget.setChecked(state.checked);
  widget.setVisible(state.visible);
  widget.setEnabled(state.enabled);
}

void ShowText(QLineEdit& edit, const std::wstring& text) {
  const QString wanted = QString::fromStdWString(text);
  if (edit.text() != wanted) {
    EntryFilter::SetUnfiltered(edit, wanted);
  }
}

// Names for assistive technology and desktop automation; the octet edits have no caption of
// their own.
QString OctetName(int octet) {
  static const char* const kOrdinals[] = {"first", "second", "third", "fourth"};
  return QStringLiteral("%1, %2 octet")
      .arg(octet < kFirstMaskOctet ? QStringLiteral("IP Address") : QStringLiteral("Subnet Mask"),
           QLatin1String(kOrdinals[octet % 4]));
}

}  // namespace

SettingDialog::SettingDialog(QWidget* parent, UnitLink& comm, DeviceListView& list,
                             AddressProbe probe, Journal* journal)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      comm_(comm),
      list_(list),
      probe_(std::move(probe)),
      journal_(journal),
      form_(list, comm, *this) {
  setModal(true);
  setFont(PanelFont());
  setWindowTitle(QStringLiteral("Setting - "));
  CreateControls();
  loaded_ = form_.Load();
  if (!loaded_) {
    return;
  }
  PlaceControls(parent);
  ConnectActions();
  ShowControls();
  okButton_->setDefault(true);
  nameEdit_->setFocus();
  // Keys and right clicks of every control pass FilterEvent first.
  qApp->installEventFilter(this);
}

int SettingDialog::exec() {
  if (!loaded_) {
    return Rejected;
  }
  return QDialog::exec();
}

void SettingDialog::CreateControls() {
  nameEdit_ = new QLineEdit(this);
  nameEdit_->setMaxLength(static_cast<int>(kNameLengthLimit));
  nameEdit_->setAccessibleName(QStringLiteral("Name"));
  new EntryFilter(*nameEdit_, NameCharacter);
  for (int octet = 0; octet < kOctetEditCount; ++octet) {
    QLineEdit*& edit = octetEdits_[octet];
    edit = new QLineEdit(this);
    edit->setMaxLength(static_cast<int>(kOctetTextLimit));
    edit->setAccessibleName(OctetName(octet));
    new EntryFilter(*edit, OctetCharacter);
  }
  locationCombo_ = new QComboBox(this);
  locationCombo_->setAccessibleName(QStringLiteral("Location"));
  LetStyleSheetCacheForgetPopup(*locationCombo_);
  targetTxLabel_ = MakeLabel(QStringLiteral("Target TX"), this);
  remoteChLabel_ = MakeLabel(QStringLiteral("Remote CH"), this);
  for (QCheckBox*& box : targetTxBoxes_) {
    box = MakeBox(this);
  }
  customBox_ = MakeBox(this);
  for (QCheckBox*& box : channelBoxes_) {
    box = MakeBox(this);
  }
  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setFont(PanelFont());
    child->setContextMenuPolicy(Qt::NoContextMenu);
  }
}

void SettingDialog::PlaceControls(QWidget* mainWindow) {
  new OuterSizeKeeper(*this, kOuterSize, kDialogFrame, OuterSizeKeeper::Sizing::kFixed);
  UseWindowBoxes(*this, WindowBoxes::kDialog);
  if (mainWindow != nullptr) {
    move(CentredOver(mainWindow->window()->frameGeometry(), kOuterSize));
  }

  MakeLabel(QStringLiteral("Name"), this)->setGeometry(28, 46, 34, 12);
  nameEdit_->setGeometry(109, 40, 184, 26);
  MakeLabel(QStringLiteral("IP Address"), this)->setGeometry(28, 80, 60, 12);
  MakeLabel(QStringLiteral("Subnet Mask"), this)->setGeometry(28, 114, 71, 12);
  for (int i = 0; i < 4; ++i) {
    octetEdits_[i]->setGeometry(QRect({kOctetLefts[i], kIpTop}, kOctetSize));
    octetEdits_[kFirstMaskOctet + i]->setGeometry(QRect({kOctetLefts[i], kMaskTop}, kOctetSize));
  }
  for (const int top : {kIpTop, kMaskTop}) {
    for (const int left : kDotLefts) {
      MakeLabel(QStringLiteral("."), this)->setGeometry(left, top + kDotDrop, 2, 9);
    }
  }
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    // The text sits 2 pixels lower in the 26-pixel box.
    edit->setTextMargins(0, 2, 0, 0);
  }

  QLabel* locationLabel = MakeLabel(QStringLiteral("Location"), this);
  locationLabel->setGeometry(28, 174, 67, 15);
  // On Linux a combo box is known by its value and by the label that names it.
  locationLabel->setBuddy(locationCombo_);
  locationCombo_->setGeometry(109, 171, 184, 23);
  locationCombo_->setMaxVisibleItems(5);
  targetTxLabel_->setGeometry(28, 200, 67, 15);
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    targetTxBoxes_[box]->setGeometry(kTargetTxRects[box]);
  }
  remoteChLabel_->setGeometry(28, 300, 67, 15);
  customBox_->setGeometry(46, 323, 70, 18);
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    channelBoxes_[channel]->setGeometry(kChannelRects[channel]);
  }
  okButton_->setGeometry(46, 422, 100, 26);
  cancelButton_->setGeometry(166, 422, 100, 26);

  for (QLabel* label : findChildren<QLabel*>()) {
    label->setFont(PanelFont());
  }
}

void SettingDialog::ConnectActions() {
  connect(nameEdit_, &QLineEdit::textEdited, this,
          [this](const QString& text) { form_.SetName(text.toStdWString()); });
  for (int octet = 0; octet < kOctetEditCount; ++octet) {
    connect(octetEdits_[octet], &QLineEdit::textEdited, this,
            [this, octet](const QString& text) { form_.SetOctetText(octet, text.toStdWString()); });
  }
  connect(locationCombo_, &QComboBox::activated, this, [this](int index) {
    form_.SelectLocation(index);
    ShowControls();
  });
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    connect(targetTxBoxes_[box], &QCheckBox::clicked, this, [this, box] {
      form_.ClickTargetTx(box);
      ShowControls();
    });
  }
  connect(customBox_, &QCheckBox::clicked, this, [this] {
    form_.ClickCustom();
    ShowControls();
  });
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    connect(channelBoxes_[channel], &QCheckBox::clicked, this, [this, channel] {
      form_.ClickChannel(channel);
      ShowControls();
    });
  }
  connect(okButton_, &QPushButton::clicked, this, &SettingDialog::OnOk);
  connect(cancelButton_, &QPushButton::clicked, this, &SettingDialog::reject);
}

void SettingDialog::ShowControls() {
  const SettingFormControls& c = form_.Controls();
  setWindowTitle(QString::fromStdWString(c.caption));
  ShowText(*nameEdit_, c.name);
  for (int i = 0; i < 4; ++i) {
    ShowText(*octetEdits_[i], c.ipOctets[i]);
    ShowText(*octetEdits_[kFirstMaskOctet + i], c.maskOctets[i]);
  }

  QStringList items;
  for (const std::wstring& item : c.locationItems) {
    items << QString::fromStdWString(item);
  }
  QStringList shown;
  for (int i = 0; i < locationCombo_->count(); ++i) {
    shown << locationCombo_->itemText(i);
  }
  if (shown != items) {
    locationCombo_->clear();
    locationCombo_->addItems(items);
  }
  locationCombo_->setCurrentIndex(c.locationIndex);
  locationCombo_->setEnabled(c.locationEnabled);

  targetTxLabel_->setVisible(c.targetTxLabelVisible);
  remoteChLabel_->setVisible(c.remoteChLabelVisible);
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    ShowBox(*targetTxBoxes_[box], c.targetTx[box], targetTxLabel_->text());
  }
  ShowBox(*customBox_, c.custom, remoteChLabel_->text());
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    ShowBox(*channelBoxes_[channel], c.channels[channel], remoteChLabel_->text());
  }
  okButton_->setEnabled(c.okEnabled);
  ShowCommitWait();
}

void SettingDialog::ShowCommitWait() {
  // While the probe runs the values checked at OK stand: nothing that would change them takes
  // input. The edits keep the focus and the text as they are read-only; Cancel stays, and once
  // pressed shows that the dialog closes when the answer comes.
  const bool waiting = form_.Committing();
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    edit->setReadOnly(waiting);
  }
  if (waiting) {
    locationCombo_->setEnabled(false);
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
      box->setEnabled(false);
    }
    okButton_->setEnabled(false);
  }
  cancelButton_->setEnabled(!(waiting && cancelRequested_));
  if (waiting != testAttribute(Qt::WA_SetCursor)) {
    waiting ? setCursor(Qt::BusyCursor) : unsetCursor();
  }
}

bool SettingDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only this dialog and its controls; the message boxes it opens are windows of their own.
  if (widget != nullptr && widget->window() == this && FilterEvent(widget, event)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool SettingDialog::FilterEvent(QWidget* receiver, QEvent* event) {
  if (IsRightButton(event) || event->type() == QEvent::ContextMenu) {
    return true;
  }
  const auto octet = std::find(octetEdits_.begin(), octetEdits_.end(), receiver);
  if (event->type() == QEvent::FocusOut && octet != octetEdits_.end() &&
      !LeftForAnotherWindow(*static_cast<const QFocusEvent*>(event))) {
    CheckOctetLater(static_cast<int>(octet - octetEdits_.begin()));
    return false;
  }
  // What is typed into the name and octet edits passes their EntryFilter, as pasted or
  // dropped text does; every key, Escape included, takes its normal way.
  return false;
}

void SettingDialog::CheckOctetLater(int octet) {
  // Qt names the widget that takes the focus before the old one hears it lost the focus.
  const bool toCancel = QApplication::focusWidget() == cancelButton_;
  // The message box must not open inside the focus change itself.
  QTimer::singleShot(0, this, [this, octet, toCancel] {
    const OctetCheck check = form_.LeaveOctet(octet, toCancel);
    if (check == OctetCheck::kPassed) {
      return;
    }
    QLineEdit* edit = octetEdits_[octet];
    edit->setFocus();
    if (check == OctetCheck::kOutOfRange) {
      edit->setSelection(0, static_cast<int>(kOctetTextLimit));
    }
  });
}

void SettingDialog::OnOk() {
  if (committing_) {
    return;
  }
  // A changed address is probed first; the answer comes through the event loop, and until
  // then the dialog cannot be closed under the form.
  committing_ = true;
  const AddressProbe probe = [this](std::uint32_t address, std::function<void(int)> answer) {
    // The controls show the wait before it starts.
    ShowControls();
    // An answer that comes after the dialog has gone reaches nothing.
    probe_(address,
           [alive = QPointer<SettingDialog>(this), answer = std::move(answer)](int result) {
             if (alive) {
               answer(result);
             }
           });
  };
  form_.Commit(probe, [this](const CommitResult& result) {
    if (result.outcome == CommitOutcome::kCommitPending) {
      return;  // the commit under way goes on
    }
    committing_ = false;
    OnCommitted(result);
  });
  ShowControls();
}

void SettingDialog::OnCommitted(const CommitResult& result) {
  ShowControls();
  switch (result.outcome) {
    case CommitOutcome::kStayOpen:
      if (result.focusOctet >= 0 && result.focusOctet < kOctetEditCount) {
        QLineEdit* edit = octetEdits_[result.focusOctet];
        edit->setFocus();
        if (result.selectOctetText) {
          edit->setSelection(0, static_cast<int>(kOctetTextLimit));
        }
      }
      return;
    case CommitOutcome::kAddressInUse:
    case CommitOutcome::kAddressNotChecked:
      accept();
      return;
    case CommitOutcome::kCancelled:
      // Cancel came during the probe; it takes effect now, with nothing written.
      QDialog::reject();
      return;
    case CommitOutcome::kCommitPending:
      return;
    case CommitOutcome::kRunSetting:
      break;
  }
  RunSetting();
}

void SettingDialog::RunSetting() {
  pendingValues_ = form_.PendingValues();
  const DeviceNode* unit =
      comm_.Devices().NodeByNumber(static_cast<std::uint16_t>(pendingValues_.selectedItem));
  // The unit as the list shows it before the setting changes it.
  std::optional<JournalEntry> entry;
  if (journal_ != nullptr && unit != nullptr) {
    entry = StartEntry(list_, *unit, UnitChanges(list_, *unit, pendingValues_));
  }
  SettingProgressDialog progress(this, comm_, list_, pendingValues_);
  if (progress.exec() != Accepted) {
    // The sequence never ran: the dialog stays open with OK disabled.
    return;
  }
  form_.SettingEnded(progress.Completed());
  if (entry) {
    EndEntry(*entry, {progress.Sequence().Outcome().result, std::nullopt, progress.Message()},
             std::chrono::system_clock::now());
    if (const std::string told = journal_->Record(*entry); !told.empty()) {
      ShowMsgBox(QString::fromStdString(told), this, kMsgWarning);
    }
  }
  accept();
}

void SettingDialog::accept() {
  // Leaving the dialog moves the focus; no octet check may follow.
  form_.Cancel();
  QDialog::accept();
}

void SettingDialog::reject() {
  if (form_.Committing()) {
    // The probe is under way: the dialog closes when it answers, and nothing is written.
    form_.Cancel();
    cancelRequested_ = true;
    ShowCommitWait();
    return;
  }
  if (committing_) {
    return;  // the setting runs, and its own dialog cannot be left half way
  }
  form_.Cancel();
  QDialog::reject();
}

void SettingDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
  QFont titleFont(QStringLiteral("Arial"));
  titleFont.setPixelSize(12);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  const auto title = [&painter](int top, const QString& text) {
    painter.setPen(kTitleText);
    painter.drawText(QRect(12, top, 200, 20), Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(kGrooveLight);
    painter.drawLine(kGrooveLeft, top + 8, kGrooveRight, top + 8);
    painter.setPen(kGrooveDark);
    painter.drawLine(kGrooveLeft, top + 9, kGrooveRight, top + 9);
  };
  title(16, QStringLiteral("Network Setting"));
  title(145, QStringLiteral("Remote Setting"));
}

// Before a message opens the controls show the form as it stands, so that a box the form has
// just unchecked or OK it has just disabled does not look otherwise behind the message.
void SettingDialog::ShowMessage(const std::wstring& text, int kind) {
  ShowControls();
  ShowMsgBox(QString::fromStdWString(text), this, kind);
}

void SettingDialog::ShowTargetTxWarning() {
  ShowControls();
  kzd::ShowTargetTxWarning(this);
}

}  // namespace kzd

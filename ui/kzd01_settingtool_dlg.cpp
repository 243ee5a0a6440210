/*
 * Runs the main window: a device list, three buttons and the dialogs they open. A search empties
 * the list and comm->deviceList together, and a row's number later serves to look up its node.
 * selectedRow remembers the chosen row; UpdateSelection and the arrow-key methods keep it, and
 * Setting works from it. An application-wide event filter sees keys and mouse presses before the
 * controls do and hands them to PreTranslateMessage. Size changes are ignored until the first
 * showEvent has recorded the layout they are measured against.
 */
#include "kzd01_settingtool_dlg.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "ansi_text.h"
#include "echo_probe.h"
#include "kzd_option_dlg.h"
#include "kzd_setting_dlg.h"
#include "panel_look.h"
#include "search_progress_dlg.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "system_host_network.h"
#include "window_frame.h"

namespace kzd {
namespace {

// The size with the window frame; OnInitDialog takes the frame off to get the client size. The
// rectangles below are client coordinates.
constexpr QSize kOuterSize{925, 239};
constexpr QRect kSearchButtonRect{19, 19, 125, 26};
constexpr QRect kSettingButtonRect{692, 19, 100, 26};
constexpr QRect kOptionButtonRect{800, 19, 100, 26};
constexpr QRect kListRect{20, 52, 880, 138};
// After a size change "Setting" is placed from here, 10 pixels left of where it starts.
constexpr int kResizedSettingLeft = 682;
// The dark line along the list's left and bottom edges; it stays put when the window widens.
constexpr QRect kListFrame{19, 52, 861, 139};

std::unique_ptr<CKZDComm> MakeComm(CFrameEndpoint* endpoint) {
  return endpoint == nullptr ? std::make_unique<CKZDComm>() : std::make_unique<CKZDComm>(*endpoint);
}

// Qt reports the second press of a double click as its own event type, so both types are checked.
// The cast is valid only after the type test, which the order of the && ensures.
bool IsRightButton(const QEvent* event) {
  const auto type = event->type();
  return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

}  // namespace

CKZD01settingtoolDlg::CKZD01settingtoolDlg(MainWindowLinks links, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      searchButton(new QPushButton(QStringLiteral("Search Devices"), this)),
      settingButton(new QPushButton(QStringLiteral("Setting"), this)),
      optionButton(new QPushButton(QStringLiteral("Option"), this)) {
  list = new CDeviceListCtrl(this);
  // Must exist before the host adapter, which is built on it, and before OnInitDialog, which reads
  // its device count.
  comm = MakeComm(links.endpoint);
  comm->UseDeadlineTimer(replyDeadline);
  // A probe passed in through the links wins. The default one captures this window and uses its
  // probeDeadline, so it must not be called after the window is gone.
  addressProbe = links.addressProbe ? std::move(links.addressProbe)
                                    : AddressProbe([this](std::uint32_t address, auto done) {
                                        ProbeAddress(address, probeDeadline, std::move(done));
                                      });
  hostAdapter = std::make_unique<CHostAdapter>(
      *comm, links.hostNetwork == nullptr ? SystemHostNetwork() : *links.hostNetwork);
  setWindowTitle(QStringLiteral("KZD-01 Setting Tool"));
  connect(searchButton, &QPushButton::clicked, this, &CKZD01settingtoolDlg::OnSearch);
  connect(settingButton, &QPushButton::clicked, this, &CKZD01settingtoolDlg::OnSetting);
  connect(optionButton, &QPushButton::clicked, this, &CKZD01settingtoolDlg::OnOption);
  connect(list, &CDeviceListCtrl::Clicked, this, &CKZD01settingtoolDlg::UpdateSelection);
  // A row that becomes both selected and current counts as chosen, by mouse or keyboard;
  // deselections alone change nothing.
  const auto onItemChanged = [this] {
    // Selection and current row change through separate signals. Both are connected to this check,
    // so whichever arrives second finds both conditions true and updates the buttons.
    const int current = list->currentRow();
    if (current >= 0 && list->selectionModel()->isRowSelected(current, QModelIndex())) {
      UpdateSelection();
    }
  };
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, onItemChanged);
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, onItemChanged);

  repaintTimer.setSingleShot(true);
  connect(&repaintTimer, &QTimer::timeout, this, [this] { repaint(); });

  OnInitDialog(links.interfaceName);
  // Installed last, because the filter reads the list, the buttons and comm as soon as events
  // arrive.
  qApp->installEventFilter(this);
}

CKZD01settingtoolDlg::~CKZD01settingtoolDlg() {
  // Removed first, so that no event reaches PreTranslateMessage while the members it reads are
  // being destroyed.
  qApp->removeEventFilter(this);
  // An empty folder and scheme file: back to the normal look.
  CSkinManager::Instance().LoadSkin(QString(), QString());
}

void CKZD01settingtoolDlg::OnInitDialog(const std::string& interfaceName) {
  icon = QIcon(QStringLiteral(":/kzd01-setting-tool.png"));
  setWindowIcon(icon);

  // Kept as a member so that ToggleBuildTag can return to the title without the tag.
  caption = windowTitle() + QStringLiteral(" Ver.1.13");
  setWindowTitle(caption);
  EnableUnitButtons(false);

  // Fixed height, at least the starting width.
  const QSize client = ClientSize(kOuterSize, kSizingFrame);
  setFixedHeight(client.height());
  setMinimumWidth(client.width());
  resize(client);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // move() places the window by its frame, so the outer size is centred here, not the client
    // size.
    move(CentredOver(screen->geometry(), kOuterSize));
  }

  searchButton->setGeometry(kSearchButtonRect);
  settingButton->setGeometry(kSettingButtonRect);
  optionButton->setGeometry(kOptionButtonRect);
  const QFont font = PanelFont();
  for (QWidget* control :
       {static_cast<QWidget*>(searchButton), static_cast<QWidget*>(settingButton),
        static_cast<QWidget*>(optionButton), static_cast<QWidget*>(list),
        static_cast<QWidget*>(list->horizontalHeader())}) {
    control->setFont(font);
  }
  list->setGeometry(kListRect);
  SetUpDeviceList(*list, comm->deviceList.count);

  // With no name given, the refresh runs straight away. A name that SelectInterface turns down
  // skips the refresh, and interfaceProblem is passed along to take the reason.
  if (interfaceName.empty() || hostAdapter->SelectInterface(interfaceName, interfaceProblem)) {
    RefreshHostAdapter();
  }
  // The layout is recorded once the window is shown (showEvent), so the size it is shown at is
  // the starting size and showing it counts as no size change.

  // Offered again in every run of the tool.
  showTargetTxWarning = true;
}

void CKZD01settingtoolDlg::RefreshHostAdapter() {
  hostAdapter->RefreshHostAdapter();
}

void CKZD01settingtoolDlg::EnableUnitButtons(bool enable) {
  settingButton->setEnabled(enable);
  optionButton->setEnabled(enable);
}

// Takes the list's selection over into selectedRow, where -1 means none. The buttons are enabled
// only for a row that holds a unit, not for a padding row.
void CKZD01settingtoolDlg::UpdateSelection() {
  selectedRow = list->SelectedRow();
  const bool usable =
      selectedRow != -1 && comm->deviceList.count > 0 && IsUnitRow(*list, selectedRow);
  EnableUnitButtons(usable);
}

void CKZD01settingtoolDlg::OnSearch() {
  // Rows and device nodes are matched by number, so both are emptied before the search adds to
  // either. The padding then fills the cleared list with placeholder rows.
  list->DeleteAllRows();
  comm->deviceList.RemoveAll();
  PadDeviceRows(*list, comm->deviceList.count);
  EnableUnitButtons(false);
  // Has to come before the dialog opens, so that the search starts from the refreshed adapter.
  RefreshHostAdapter();
  CSearchProgressDlg search(this, *comm, *list);
  search.exec();
  // The buttons stay disabled until the operator picks a unit row.
}

void CKZD01settingtoolDlg::OnSetting() {
  // This check also guards the cast below: -1 would turn into node number 65535.
  if (selectedRow < 0) {
    return;
  }
  const DeviceNode* unit = comm->deviceList.NodeByNumber(static_cast<std::uint16_t>(selectedRow));
  if (unit == nullptr) {
    return;
  }
  // Talk to the unit through the PC side it was found on; the socket stays as it is.
  comm->AddressUnit(*unit);
  CKzdSettingDlg setting(this, *comm, *list, addressProbe);
  setting.exec();
}

void CKZD01settingtoolDlg::OnOption() {
  const int row = list->SelectedRow();
  const std::string ipText = AnsiFromWide(list->CellText(row, kColumnIp));
  const std::uint32_t address = inet_addr(ipText.c_str());
  // An address held by more than one unit does not single out the chosen one, so the option dialog
  // stays closed.
  if (comm->deviceList.IsIpShared(address)) {
    ShowMsgBox(kSharedIpMessage, this, kMsgFailure);
    return;
  }
  CKzdOptionDlg option(this, *comm, *list);
  option.exec();
}

void CKZD01settingtoolDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
  // Drawn under the list, which covers its top and right sides; Qt paints the list over it.
  painter.setPen(QColor(22, 22, 22));
  painter.setBrush(Qt::NoBrush);
  // drawRect's outline reaches one pixel past the width and height, hence the -1. It runs over x
  // 19 to 879 and y 52 to 190, while the list starts out covering x 20 to 899 and y 52 to 189.
  // Only column 19 and row 190 stay visible.
  painter.drawRect(kListFrame.adjusted(0, 0, -1, -1));
}

void CKZD01settingtoolDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing records the layout; a later one merely starts the repaint timer again.
  // Recording twice would move the size that OnSizeChanged measures from.
  if (!layoutReady) {
    layout.Record(this);
    for (QWidget* control :
         {static_cast<QWidget*>(list), static_cast<QWidget*>(searchButton),
          static_cast<QWidget*>(settingButton), static_cast<QWidget*>(optionButton)}) {
      layout.SetScaleRule(control);
    }
    layoutReady = true;
  }
  // Some desktops finish drawing a newly shown window late; one full repaint shortly after
  // leaves no stale areas. Starting it again restarts it.
  repaintTimer.start(kRepaintDelayMs);
}

void CKZD01settingtoolDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationFontChange) {
    repaintTimer.start(kRepaintDelayMs);
  }
}

void CKZD01settingtoolDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSizeChanged();
}

// Places the controls for the current width, with d as the width gained since the layout was
// recorded. For d = 100, Setting moves to x 782, Option to x 900, and the list becomes 980 wide.
void CKZD01settingtoolDlg::OnSizeChanged() {
  if (!layoutReady) {
    return;
  }
  const int d = layout.Apply();
  // The explicit positions come after Apply, so they override whatever its scale rules did to
  // these controls.
  searchButton->setGeometry(kSearchButtonRect);
  settingButton->setGeometry(kResizedSettingLeft + d, kSettingButtonRect.y(),
                             kSettingButtonRect.width(), kSettingButtonRect.height());
  optionButton->setGeometry(kOptionButtonRect.translated(d, 0));
  list->setGeometry(kListRect.adjusted(0, 0, d, 0));
  // The extra width goes to "Version".
  list->setColumnWidth(kColumnVersion,
                       static_cast<std::uint16_t>(kDeviceColumnWidths[kColumnVersion] + d));
  update();
}

// showBuildTag tells what the next call will do, not what the title shows now: 1 adds the tag, any
// other value restores the plain caption and sets it back to 1.
void CKZD01settingtoolDlg::ToggleBuildTag() {
  setWindowTitle(showBuildTag == 1 ? caption + kBuildTag : caption);
  showBuildTag = showBuildTag == 1 ? 0 : 1;
}

// Selecting a row can run UpdateSelection through the selection signals, so the arrow-key methods
// set selectedRow before they call this.
void CKZD01settingtoolDlg::MarkRow(int row) {
  list->SelectOnly(row);
  list->setFocus(Qt::OtherFocusReason);
}

bool CKZD01settingtoolDlg::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees every object's events in the application; the cast gives null for those that
  // are not widgets. Returning true keeps the event from its receiver.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only this window and its controls; dialogs it opens are windows of their own.
  if (widget != nullptr && widget->window() == this && PreTranslateMessage(widget, event)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool CKZD01settingtoolDlg::PreTranslateMessage(QWidget* receiver, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Ctrl+V on the list's last row switches the build tag, for example on row 5 of 6. The
    // RowCount test matters for an empty list, where the last index would be -1 and equal "no
    // selection". The key is not used up here and still goes on to OnKeyPressed.
    const bool ctrlV = key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier) &&
                       !(key->modifiers() & Qt::AltModifier);
    if (ctrlV && receiver == list && list->RowCount() > 0 &&
        list->SelectedRow() == list->RowCount() - 1) {
      ToggleBuildTag();
    }
  }
  // Swallowed whole, so a right click neither selects a row nor opens a menu. The context menu
  // event is tested separately because the keyboard can raise it too.
  if (IsRightButton(event) || event->type() == QEvent::ContextMenu) {
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    return OnKeyPressed(static_cast<const QKeyEvent*>(event)->key());
  }
  return false;
}

// Returns true when the key is used up. Enter always is, since QDialog would otherwise press a
// default button with it.
bool CKZD01settingtoolDlg::OnKeyPressed(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    return true;
  }
  const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
  const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
  if (!back && !forward) {
    return false;
  }
  // Left/Up walks back and Right/Down forward through the buttons and the list's rows.
  struct ArrowKeyRule {
    bool back;
    QWidget* focus;
    // Null marks the start of the walk: Left or Up on Search is used up without moving anything.
    void (CKZD01settingtoolDlg::*move)();
  };
  const ArrowKeyRule rules[] = {
      {.back = true, .focus = searchButton, .move = nullptr},
      {.back = true, .focus = settingButton, .move = &CKZD01settingtoolDlg::FocusSearchButton},
      {.back = true, .focus = optionButton, .move = &CKZD01settingtoolDlg::FocusSettingButton},
      {.back = true, .focus = list, .move = &CKZD01settingtoolDlg::SelectPreviousRow},
      {.back = false, .focus = searchButton, .move = &CKZD01settingtoolDlg::LeaveSearchButton},
      {.back = false, .focus = settingButton, .move = &CKZD01settingtoolDlg::FocusOptionButton},
      {.back = false, .focus = optionButton, .move = &CKZD01settingtoolDlg::SelectFirstRow},
      {.back = false, .focus = list, .move = &CKZD01settingtoolDlg::SelectNextRow},
  };
  // With the focus on no widget, or on one outside the table, no rule matches and the key takes
  // its normal course.
  QWidget* focus = QApplication::focusWidget();
  for (const ArrowKeyRule& rule : rules) {
    if (rule.back == back && rule.focus == focus) {
      if (rule.move != nullptr) {
        (this->*rule.move)();
      }
      return true;
    }
  }
  return false;
}

bool CKZD01settingtoolDlg::IsUsableUnitRow(int row) const {
  return row != -1 && comm->deviceList.count > 0 && IsUnitRow(*list, row);
}

void CKZD01settingtoolDlg::FocusSearchButton() {
  searchButton->setFocus(Qt::OtherFocusReason);
}

void CKZD01settingtoolDlg::FocusSettingButton() {
  settingButton->setFocus(Qt::OtherFocusReason);
}

void CKZD01settingtoolDlg::FocusOptionButton() {
  optionButton->setFocus(Qt::OtherFocusReason);
}

// From row 2 this goes to row 1. From row 0 it leaves the list, to Option if that row holds a unit
// and otherwise to Search, because a disabled button cannot take the focus. selectedRow keeps its
// value on leaving.
void CKZD01settingtoolDlg::SelectPreviousRow() {
  if (selectedRow > 0) {
    --selectedRow;
    MarkRow(selectedRow);
    EnableUnitButtons(IsUnitRow(*list, selectedRow));
  } else {
    (IsUnitRow(*list, selectedRow) ? optionButton : searchButton)->setFocus(Qt::OtherFocusReason);
  }
}

// An enabled Setting button means a unit is chosen, so the walk goes through the buttons.
// Otherwise it skips them and enters the list at row 0; if no unit is there, they stay disabled.
void CKZD01settingtoolDlg::LeaveSearchButton() {
  if (settingButton->isEnabled()) {
    FocusSettingButton();
    return;
  }
  selectedRow = 0;
  MarkRow(0);
  if (IsUsableUnitRow(0)) {
    EnableUnitButtons(true);
  }
}

// Enters the list at the top, even when a lower row was chosen before.
void CKZD01settingtoolDlg::SelectFirstRow() {
  selectedRow = 0;
  MarkRow(0);
}

void CKZD01settingtoolDlg::SelectNextRow() {
  // Stops at the last row without wrapping round. With nothing selected, -1 counts up to row 0.
  if (selectedRow >= list->RowCount() - 1) {
    return;
  }
  ++selectedRow;
  MarkRow(selectedRow);
  if (IsUsableUnitRow(selectedRow)) {
    EnableUnitButtons(true);
  } else if (selectedRow >= 0 && comm->deviceList.count > 0) {
    // Reached when stepping from the last unit to a placeholder, such as from row 2 to row 3 with
    // three units. With no units at all, the buttons are left as they are.
    EnableUnitButtons(false);
  }
}

}  // namespace kzd

#include "main_window.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "ansi_text.h"
#include "echo_probe.h"
#include "option_dialog.h"
#include "panel_look.h"
#include "reasons_window.h"
#include "search_progress_dialog.h"
#include "setting_dialog.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "system_host_network.h"
#include "window_boxes.h"
#include "window_frame.h"

namespace kzd {
namespace {

constexpr QSize kOuterSize{925, 239};
constexpr QRect kSearchButtonRect{19, 19, 125, 26};
constexpr QRect kSettingButtonRect{692, 19, 100, 26};
constexpr QRect kOptionButtonRect{800, 19, 100, 26};
constexpr QRect kListRect{20, 52, 880, 138};
// After a size change "Setting" is placed from here, 10 pixels left of where it starts.
constexpr int kResizedSettingLeft = 682;
// The dark line along the list's left and bottom edges; it stays put when the window widens.
constexpr QRect kListFrame{19, 52, 861, 139};

std::unique_ptr<UnitLink> MakeComm(FrameEndpoint* endpoint) {
  return endpoint == nullptr ? std::make_unique<UnitLink>() : std::make_unique<UnitLink>(*endpoint);
}

bool IsRightButton(const QEvent* event) {
  const auto type = event->type();
  return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
         static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
}

}  // namespace

MainWindow::MainWindow(MainWindowLinks links, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      searchButton_(new QPushButton(QStringLiteral("Search Devices"), this)),
      settingButton_(new QPushButton(QStringLiteral("Setting"), this)),
      optionButton_(new QPushButton(QStringLiteral("Option"), this)),
      journal_(links.journalPath.empty() ? DefaultJournalPath() : links.journalPath),
      chooseFile_(std::move(links.chooseFile)),
      settingPort_(links.settingPort) {
  list_ = new DeviceListWidget(this);
  comm_ = MakeComm(links.endpoint);
  comm_->UseDeadlineTimer(links.replyDeadline != nullptr ? *links.replyDeadline : replyDeadline_);
  addressProbe_ = links.addressProbe ? std::move(links.addressProbe)
                                     : AddressProbe([this](std::uint32_t address, auto done) {
                                         ProbeAddress(address, probeDeadline_, std::move(done));
                                       });
  hostAdapter_ = std::make_unique<HostAdapter>(
      *comm_, links.hostNetwork == nullptr ? RealHostNetwork() : *links.hostNetwork);
  reasons_ = std::make_unique<ReasonsCheck>(*comm_, *hostAdapter_, std::move(links.reasons), *this);
  setWindowTitle(QStringLiteral("KZD-01 Setting Tool"));
  connect(searchButton_, &QPushButton::clicked, this, &MainWindow::OnSearch);
  connect(settingButton_, &QPushButton::clicked, this, &MainWindow::OnSetting);
  connect(optionButton_, &QPushButton::clicked, this, &MainWindow::OnOption);
  connect(list_, &DeviceListWidget::Clicked, this, &MainWindow::UpdateSelection);
  // A row that becomes both selected and current counts as chosen, by mouse or keyboard;
  // deselections alone change nothing.
  const auto onItemChanged = [this] {
    const int current = list_->currentRow();
    if (current >= 0 && list_->selectionModel()->isRowSelected(current, QModelIndex())) {
      UpdateSelection();
    }
  };
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, onItemChanged);
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, onItemChanged);

  repaintTimer_.setSingleShot(true);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { repaint(); });

  SetUpWindow(links.interfaceName);
  SetUpListActions();
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // An empty folder and scheme file: back to the normal look.
  SkinManager::Instance().LoadSkin(QString(), QString());
}

void MainWindow::SetUpWindow(const std::string& interfaceName) {
  icon_ = QIcon(QStringLiteral(":/kzd01-setting-tool.png"));
  setWindowIcon(icon_);
  // The dialogs and message boxes carry it too.
  QApplication::setWindowIcon(icon_);

  caption_ = windowTitle() + QStringLiteral(" Ver.1.13");
  setWindowTitle(caption_);
  EnableUnitButtons(false);

  // Fixed height, at least the starting width.
  new OuterSizeKeeper(*this, kOuterSize, kSizingFrame, OuterSizeKeeper::Sizing::kFixedHeight);
  UseWindowBoxes(*this, WindowBoxes::kMainWindow);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(CentredOver(screen->geometry(), kOuterSize));
  }

  searchButton_->setGeometry(kSearchButtonRect);
  settingButton_->setGeometry(kSettingButtonRect);
  optionButton_->setGeometry(kOptionButtonRect);
  const QFont font = PanelFont();
  for (QWidget* control :
       {static_cast<QWidget*>(searchButton_), static_cast<QWidget*>(settingButton_),
        static_cast<QWidget*>(optionButton_), static_cast<QWidget*>(list_),
        static_cast<QWidget*>(list_->horizontalHeader())}) {
    control->setFont(font);
  }
  list_->setGeometry(kListRect);
  list_->setAccessibleName(QStringLiteral("Found units"));
  SetUpDeviceList(*list_, comm_->Devices().count);

  if (interfaceName.empty() || hostAdapter_->SelectInterface(interfaceName, interfaceProblem_)) {
    RefreshHostAdapter();
  }
  // The layout is recorded once the window is shown (showEvent), so the size it is shown at is
  // the starting size and showing it counts as no size change.

  // Offered again in every run of the tool.
  showTargetTxWarning = true;
}

void MainWindow::RefreshHostAdapter() {
  hostAdapter_->RefreshHostAdapter();
}

void MainWindow::EnableUnitButtons(bool enable) {
  // A blink from the list owns the window until the unit has answered.
  settingButton_->setEnabled(enable && !blinking_);
  optionButton_->setEnabled(enable && !blinking_);
  EnableListActions();
}

void MainWindow::UpdateSelection() {
  selectedRow_ = list_->SelectedRow();
  const bool usable =
      selectedRow_ != -1 && comm_->Devices().count > 0 && IsUnitRow(*list_, selectedRow_);
  EnableUnitButtons(usable);
}

void MainWindow::OnSearch() {
  if (reasons_->Running()) {
    // Checks a closed reasons window left hold the port until they have stopped; the search
    // follows them, unless the window has closed meanwhile.
    reasons_->WhenIdle([this] {
      if (isVisible()) {
        OnSearch();
      }
    });
    return;
  }
  SearchUnits(this);
  if (comm_->Devices().count == 0) {
    OfferReasons(this, *reasons_);
  }
}

void MainWindow::SearchUnits(QWidget* over) {
  list_->DeleteAllRows();
  comm_->Devices().RemoveAll();
  PadDeviceRows(*list_, comm_->Devices().count);
  EnableUnitButtons(false);
  RefreshHostAdapter();
  SearchProgressDialog search(over, *comm_, *list_);
  search.exec();
  // The buttons stay disabled until the operator picks a unit row.
  EnableListActions();
}

void MainWindow::OnSetting() {
  if (selectedRow_ < 0) {
    return;
  }
  const DeviceNode* unit = comm_->Devices().NodeByNumber(static_cast<std::uint16_t>(selectedRow_));
  if (unit == nullptr) {
    return;
  }
  // Talk to the unit through the PC side it was found on; the socket stays as it is.
  comm_->AddressUnit(*unit);
  SettingDialog setting(this, *comm_, *list_, addressProbe_, &journal_);
  setting.exec();
}

void MainWindow::OnOption() {
  const int row = list_->SelectedRow();
  const std::string ipText = AnsiFromWide(list_->CellText(row, kColumnIp));
  const std::uint32_t address = inet_addr(ipText.c_str());
  if (comm_->Devices().IsIpShared(address)) {
    ShowMsgBox(kSharedIpMessage, this, kMsgFailure);
    return;
  }
  OptionDialog option(this, *comm_, *list_);
  optionOpening_ = &option;
  option.exec();
  optionOpening_ = nullptr;
  if (closeAfterOption_) {
    closeAfterOption_ = false;
    QDialog::reject();
  }
}

void MainWindow::reject() {
  if (blinking_) {
    // The unit's answer is awaited; the window closes once it has come or not.
    closeAfterBlink_ = true;
    return;
  }
  if (optionOpening_ != nullptr) {
    // The option dialog's check is under way, in an event loop of its own: the window closes
    // once it has ended, and the dialog does not open over a hidden window.
    closeAfterOption_ = true;
    optionOpening_->AbandonOpening();
    return;
  }
  QDialog::reject();
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect());
  // Drawn under the list, which covers its top and right sides; Qt paints the list over it.
  painter.setPen(QColor(22, 22, 22));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(kListFrame.adjusted(0, 0, -1, -1));
}

void MainWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!layoutReady_) {
    // A window manager may frame the window only after this; until then its outer width is
    // the client width and the assumed frame, afterwards the reported one.
    layout_.Record(this, kSizingFrame);
    for (QWidget* control :
         {static_cast<QWidget*>(list_), static_cast<QWidget*>(searchButton_),
          static_cast<QWidget*>(settingButton_), static_cast<QWidget*>(optionButton_)}) {
      layout_.SetScaleRule(control);
    }
    layoutReady_ = true;
  }
  // Some desktops finish drawing a newly shown window late; one full repaint shortly after
  // leaves no stale areas. Starting it again restarts it.
  repaintTimer_.start(kRepaintDelayMs);
}

void MainWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationFontChange) {
    repaintTimer_.start(kRepaintDelayMs);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSizeChanged();
}

void MainWindow::OnSizeChanged() {
  if (!layoutReady_) {
    return;
  }
  const int d = layout_.Apply();
  searchButton_->setGeometry(kSearchButtonRect);
  settingButton_->setGeometry(kResizedSettingLeft + d, kSettingButtonRect.y(),
                              kSettingButtonRect.width(), kSettingButtonRect.height());
  optionButton_->setGeometry(kOptionButtonRect.translated(d, 0));
  list_->setGeometry(kListRect.adjusted(0, 0, d, 0));
  // The extra width goes to "Version".
  list_->setColumnWidth(kColumnVersion,
                        static_cast<std::uint16_t>(kDeviceColumnWidths[kColumnVersion] + d));
  update();
}

void MainWindow::ToggleBuildTag() {
  setWindowTitle(showBuildTag_ == 1 ? caption_ + kBuildTag : caption_);
  showBuildTag_ = showBuildTag_ == 1 ? 0 : 1;
}

void MainWindow::MarkRow(int row) {
  list_->SelectOnly(row);
  list_->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Only this window and its controls; dialogs it opens are windows of their own.
  if (widget != nullptr && widget->window() == this && FilterEvent(widget, event)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool MainWindow::FilterEvent(QWidget* receiver, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool ctrlV = key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier) &&
                       !(key->modifiers() & Qt::AltModifier);
    if (ctrlV && receiver == list_ && list_->RowCount() > 0 &&
        list_->SelectedRow() == list_->RowCount() - 1) {
      ToggleBuildTag();
    }
  }
  // The list's menu opens on a right press on the list, where it was made, and on the Menu
  // key and Shift+F10 below; a right click never changes the selection. Qt's own requests
  // for a menu are left unanswered, so that none opens twice.
  if (event->type() == QEvent::ContextMenu) {
    return true;
  }
  if (IsRightButton(event)) {
    if (event->type() == QEvent::MouseButtonPress &&
        (receiver == list_ || receiver == list_->viewport())) {
      ShowListMenu(static_cast<const QMouseEvent*>(event)->globalPosition().toPoint());
    }
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == Qt::Key_Menu ||
        (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
      ShowListMenu(ListMenuPosition());
      return true;
    }
    if (QAction* action = ListActionOfKey(key->key(), key->modifiers())) {
      action->trigger();
      return true;
    }
    return OnKeyPressed(key->key());
  }
  return false;
}

bool MainWindow::OnKeyPressed(int key) {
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
    void (MainWindow::*move)();
  };
  const ArrowKeyRule rules[] = {
      {.back = true, .focus = searchButton_, .move = nullptr},
      {.back = true, .focus = settingButton_, .move = &MainWindow::FocusSearchButton},
      {.back = true, .focus = optionButton_, .move = &MainWindow::FocusSettingButton},
      {.back = true, .focus = list_, .move = &MainWindow::SelectPreviousRow},
      {.back = false, .focus = searchButton_, .move = &MainWindow::LeaveSearchButton},
      {.back = false, .focus = settingButton_, .move = &MainWindow::FocusOptionButton},
      {.back = false, .focus = optionButton_, .move = &MainWindow::SelectFirstRow},
      {.back = false, .focus = list_, .move = &MainWindow::SelectNextRow},
  };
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

bool MainWindow::IsUsableUnitRow(int row) const {
  return row != -1 && comm_->Devices().count > 0 && IsUnitRow(*list_, row);
}

void MainWindow::FocusSearchButton() {
  searchButton_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FocusSettingButton() {
  settingButton_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FocusOptionButton() {
  optionButton_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::SelectPreviousRow() {
  if (selectedRow_ > 0) {
    --selectedRow_;
    MarkRow(selectedRow_);
    EnableUnitButtons(IsUnitRow(*list_, selectedRow_));
  } else {
    (IsUnitRow(*list_, selectedRow_) ? optionButton_ : searchButton_)
        ->setFocus(Qt::OtherFocusReason);
  }
}

void MainWindow::LeaveSearchButton() {
  if (settingButton_->isEnabled()) {
    FocusSettingButton();
    return;
  }
  selectedRow_ = 0;
  MarkRow(0);
  if (IsUsableUnitRow(0)) {
    EnableUnitButtons(true);
  }
}

void MainWindow::SelectFirstRow() {
  selectedRow_ = 0;
  MarkRow(0);
}

void MainWindow::SelectNextRow() {
  if (selectedRow_ >= list_->RowCount() - 1) {
    return;
  }
  ++selectedRow_;
  MarkRow(selectedRow_);
  if (IsUsableUnitRow(selectedRow_)) {
    EnableUnitButtons(true);
  } else if (selectedRow_ >= 0 && comm_->Devices().count > 0) {
    EnableUnitButtons(false);
  }
}

}  // namespace kzd

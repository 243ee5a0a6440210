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
#include "search_progress_dialog.h"
#include "setting_dialog.h"
#include "show_msg_box.h"
#include "skin_manager.h"
#include "system_host_network.h"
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
      searchButton(new QPushButton(QStringLiteral("Search Devices"), this)),
      settingButton(new QPushButton(QStringLiteral("Setting"), this)),
      optionButton(new QPushButton(QStringLiteral("Option"), this)) {
  list = new DeviceListWidget(this);
  comm = MakeComm(links.endpoint);
  comm->UseDeadlineTimer(replyDeadline);
  addressProbe = links.addressProbe ? std::move(links.addressProbe)
                                    : AddressProbe([this](std::uint32_t address, auto done) {
                                        ProbeAddress(address, probeDeadline, std::move(done));
                                      });
  hostAdapter = std::make_unique<HostAdapter>(
      *comm, links.hostNetwork == nullptr ? RealHostNetwork() : *links.hostNetwork);
  setWindowTitle(QStringLiteral("KZD-01 Setting Tool"));
  connect(searchButton, &QPushButton::clicked, this, &MainWindow::OnSearch);
  connect(settingButton, &QPushButton::clicked, this, &MainWindow::OnSetting);
  connect(optionButton, &QPushButton::clicked, this, &MainWindow::OnOption);
  connect(list, &DeviceListWidget::Clicked, this, &MainWindow::UpdateSelection);
  // A row that becomes both selected and current counts as chosen, by mouse or keyboard;
  // deselections alone change nothing.
  const auto onItemChanged = [this] {
    const int current = list->currentRow();
    if (current >= 0 && list->selectionModel()->isRowSelected(current, QModelIndex())) {
      UpdateSelection();
    }
  };
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, onItemChanged);
  connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, onItemChanged);

  repaintTimer.setSingleShot(true);
  connect(&repaintTimer, &QTimer::timeout, this, [this] { repaint(); });

  SetUpWindow(links.interfaceName);
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  // An empty folder and scheme file: back to the normal look.
  SkinManager::Instance().LoadSkin(QString(), QString());
}

void MainWindow::SetUpWindow(const std::string& interfaceName) {
  icon = QIcon(QStringLiteral(":/kzd01-setting-tool.png"));
  setWindowIcon(icon);

  caption = windowTitle() + QStringLiteral(" Ver.1.13");
  setWindowTitle(caption);
  EnableUnitButtons(false);

  // Fixed height, at least the starting width.
  const QSize client = ClientSize(kOuterSize, kSizingFrame);
  setFixedHeight(client.height());
  setMinimumWidth(client.width());
  resize(client);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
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
  SetUpDeviceList(*list, comm->Devices().count);

  if (interfaceName.empty() || hostAdapter->SelectInterface(interfaceName, interfaceProblem)) {
    RefreshHostAdapter();
  }
  // The layout is recorded once the window is shown (showEvent), so the size it is shown at is
  // the starting size and showing it counts as no size change.

  // Offered again in every run of the tool.
  showTargetTxWarning = true;
}

void MainWindow::RefreshHostAdapter() {
  hostAdapter->RefreshHostAdapter();
}

void MainWindow::EnableUnitButtons(bool enable) {
  settingButton->setEnabled(enable);
  optionButton->setEnabled(enable);
}

void MainWindow::UpdateSelection() {
  selectedRow = list->SelectedRow();
  const bool usable =
      selectedRow != -1 && comm->Devices().count > 0 && IsUnitRow(*list, selectedRow);
  EnableUnitButtons(usable);
}

void MainWindow::OnSearch() {
  list->DeleteAllRows();
  comm->Devices().RemoveAll();
  PadDeviceRows(*list, comm->Devices().count);
  EnableUnitButtons(false);
  RefreshHostAdapter();
  SearchProgressDialog search(this, *comm, *list);
  search.exec();
  // The buttons stay disabled until the operator picks a unit row.
}

void MainWindow::OnSetting() {
  if (selectedRow < 0) {
    return;
  }
  const DeviceNode* unit = comm->Devices().NodeByNumber(static_cast<std::uint16_t>(selectedRow));
  if (unit == nullptr) {
    return;
  }
  // Talk to the unit through the PC side it was found on; the socket stays as it is.
  comm->AddressUnit(*unit);
  SettingDialog setting(this, *comm, *list, addressProbe);
  setting.exec();
}

void MainWindow::OnOption() {
  const int row = list->SelectedRow();
  const std::string ipText = AnsiFromWide(list->CellText(row, kColumnIp));
  const std::uint32_t address = inet_addr(ipText.c_str());
  if (comm->Devices().IsIpShared(address)) {
    ShowMsgBox(kSharedIpMessage, this, kMsgFailure);
    return;
  }
  OptionDialog option(this, *comm, *list);
  option.exec();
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

void MainWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationFontChange) {
    repaintTimer.start(kRepaintDelayMs);
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSizeChanged();
}

void MainWindow::OnSizeChanged() {
  if (!layoutReady) {
    return;
  }
  const int d = layout.Apply();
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

void MainWindow::ToggleBuildTag() {
  setWindowTitle(showBuildTag == 1 ? caption + kBuildTag : caption);
  showBuildTag = showBuildTag == 1 ? 0 : 1;
}

void MainWindow::MarkRow(int row) {
  list->SelectOnly(row);
  list->setFocus(Qt::OtherFocusReason);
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
    if (ctrlV && receiver == list && list->RowCount() > 0 &&
        list->SelectedRow() == list->RowCount() - 1) {
      ToggleBuildTag();
    }
  }
  if (IsRightButton(event) || event->type() == QEvent::ContextMenu) {
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    return OnKeyPressed(static_cast<const QKeyEvent*>(event)->key());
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
      {.back = true, .focus = searchButton, .move = nullptr},
      {.back = true, .focus = settingButton, .move = &MainWindow::FocusSearchButton},
      {.back = true, .focus = optionButton, .move = &MainWindow::FocusSettingButton},
      {.back = true, .focus = list, .move = &MainWindow::SelectPreviousRow},
      {.back = false, .focus = searchButton, .move = &MainWindow::LeaveSearchButton},
      {.back = false, .focus = settingButton, .move = &MainWindow::FocusOptionButton},
      {.back = false, .focus = optionButton, .move = &MainWindow::SelectFirstRow},
      {.back = false, .focus = list, .move = &MainWindow::SelectNextRow},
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
  return row != -1 && comm->Devices().count > 0 && IsUnitRow(*list, row);
}

void MainWindow::FocusSearchButton() {
  searchButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FocusSettingButton() {
  settingButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::FocusOptionButton() {
  optionButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::SelectPreviousRow() {
  if (selectedRow > 0) {
    --selectedRow;
    MarkRow(selectedRow);
    EnableUnitButtons(IsUnitRow(*list, selectedRow));
  } else {
    (IsUnitRow(*list, selectedRow) ? optionButton : searchButton)->setFocus(Qt::OtherFocusReason);
  }
}

void MainWindow::LeaveSearchButton() {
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

void MainWindow::SelectFirstRow() {
  selectedRow = 0;
  MarkRow(0);
}

void MainWindow::SelectNextRow() {
  if (selectedRow >= list->RowCount() - 1) {
    return;
  }
  ++selectedRow;
  MarkRow(selectedRow);
  if (IsUsableUnitRow(selectedRow)) {
    EnableUnitButtons(true);
  } else if (selectedRow >= 0 && comm->Devices().count > 0) {
    EnableUnitButtons(false);
  }
}

}  // namespace kzd

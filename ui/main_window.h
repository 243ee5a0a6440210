// MainWindow: the tool's only top-level window, with "Search Devices", "Setting",
// "Option" and the list of found units. It owns the one UnitLink (endpoint, frames and the
// device list) and the PC's host adapter facts for its whole life, and starts every operation
// as a modal dialog. The other dialogs reach the comm and the list through it.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "control_layout.h"
#include "datagram_port.h"
#include "device_list_widget.h"
#include "host_adapter.h"
#include "journal.h"
#include "qt_deadline_timer.h"
#include "reasons_check.h"
#include "setting_form.h"
#include "unit_link.h"

class QAction;
class QPushButton;

namespace kzd {

class OptionDialog;

inline constexpr int kRepaintTimer = 8888;
inline constexpr int kRepaintDelayMs = 500;
inline const QString kBuildTag = QStringLiteral("(141222A)");
inline const QString kSharedIpMessage = QStringLiteral(
    "IP address of selected KZD has collided with IP address of other KZD.\n"
    "Please set it to another IP address.");

// The files the list's actions ask the operator for.
enum class FileChoice { kExportList, kOpenPlan };
// The chosen file's path, or empty when the operator cancelled.
using FileChooser = std::function<QString(QWidget* parent, FileChoice choice)>;

// What the main window talks through. The defaults are the real ones: its own UDP socket and
// the system's host name and adapters. Tests hand in a scripted endpoint and a table of adapters.
struct MainWindowLinks {
  FrameEndpoint* endpoint = nullptr;
  HostNetworkSource* hostNetwork = nullptr;
  // The adapter to use where the PC has several; empty for the host-name rule.
  std::string interfaceName = {};
  // Asks whether a unit's new address is free; empty for the ICMP echo of ProbeAddress.
  AddressProbe addressProbe = {};
  // The link's reply deadlines, which must outlive the window; null for the window's own.
  DeadlineTimer* replyDeadline = nullptr;
  // The journal of settings; empty for the one in the user's state folder.
  std::string journalPath = {};
  // What the reasons for an empty search are checked against; the defaults are the real ones.
  ReasonsLinks reasons = {};
  // Asks for the file to export to or the plan to apply; empty for the desktop's file dialogs.
  FileChooser chooseFile = {};
  // The socket the apply window sets units through; null for the comm's own.
  DatagramPort* settingPort = nullptr;
};

class MainWindow : public QDialog {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowLinks links = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Why the adapter named in the links cannot be used; empty when it can (or none was named).
  // The window then has no adapter and must not be shown.
  const std::string& InterfaceProblem() const { return interfaceProblem_; }

  UnitLink& Comm() { return *comm_; }
  DeviceListWidget& List() { return *list_; }
  HostAdapter& Adapter() { return *hostAdapter_; }
  ReasonsCheck& Reasons() { return *reasons_; }
  QPushButton* SearchButton() const { return searchButton_; }
  QPushButton* SettingButton() const { return settingButton_; }
  QPushButton* OptionButton() const { return optionButton_; }
  int SelectedRow() const { return selectedRow_; }
  bool IsRepaintPending() const { return repaintTimer_.isActive(); }

  void OnSearch();
  void OnSetting();
  void OnOption();
  void UpdateSelection();

  // The list's context menu (right click, the Menu key, Shift+F10) and its actions, each on a
  // key of its own as well.
  QAction* ExportAction() const { return exportAction_; }
  QAction* ApplyPlanAction() const { return applyPlanAction_; }
  QAction* BlinkAction() const { return blinkAction_; }
  QAction* SettingLogAction() const { return settingLogAction_; }
  // The list as CSV or JSON (by the file's ending), as kzd01ctl search writes it.
  void OnExportList();
  // Checks a plan against the list and, once confirmed, sets the units (ApplyPlanWindow).
  void OnApplyPlan();
  // The selected unit's reachability check, then its power LED blinks, as in the option dialog.
  void OnBlinkLed();
  void OnSettingLog();
  // Runs while a blink from the list waits for the unit.
  bool IsBlinking() const { return blinking_; }

 public slots:
  // Esc and the close box; while the option dialog's opening check runs, once it has ended.
  void reject() override;

 protected:
  // Everything for this window passes here before normal dispatch (keys, right clicks, the
  // build tag); see FilterEvent.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetUpWindow(const std::string& interfaceName);
  void OnSizeChanged();
  bool FilterEvent(QWidget* receiver, QEvent* event);
  bool OnKeyPressed(int key);
  // The arrow keys' moves.
  void FocusSearchButton();
  void FocusSettingButton();
  void FocusOptionButton();
  void SelectPreviousRow();
  void LeaveSearchButton();
  void SelectFirstRow();
  void SelectNextRow();
  // A row that holds a unit, while the list has units.
  bool IsUsableUnitRow(int row) const;
  void ToggleBuildTag();
  // Selects, focuses and shows `row` in the list and moves the keyboard focus there.
  void MarkRow(int row);
  void EnableUnitButtons(bool enable);
  void RefreshHostAdapter();
  // The search without the reasons for an empty list, its progress over `over`.
  void SearchUnits(QWidget* over);
  void SetUpListActions();
  void ShowListMenu(const QPoint& globalPosition);
  // Where the keyboard opens the menu: under the selected row, else the list's top left.
  QPoint ListMenuPosition() const;
  void EnableListActions();
  // The list action a key press asks for (Ctrl+E, Ctrl+O, Ctrl+B, Ctrl+L), else null. The
  // window reads these keys itself, as it reads its others, rather than through Qt shortcuts.
  QAction* ListActionOfKey(int key, Qt::KeyboardModifiers modifiers) const;
  // The file for an action that is on, or empty (the action is off, or the operator cancelled).
  QString ChooseFile(FileChoice choice);
  void EndBlink();

  QIcon icon_;
  QString caption_;
  int showBuildTag_ = 1;
  ControlLayout layout_;
  bool layoutReady_ = false;
  DeviceListWidget* list_;
  // The link's reply deadlines and the address probe's, on this thread's event loop; made
  // before the comm, which waits on the first.
  QtDeadlineTimer replyDeadline_;
  QtDeadlineTimer probeDeadline_;
  std::unique_ptr<UnitLink> comm_;
  QPushButton* searchButton_;
  QPushButton* settingButton_;
  QPushButton* optionButton_;
  int selectedRow_ = -1;
  std::unique_ptr<HostAdapter> hostAdapter_;
  std::string interfaceProblem_;
  QTimer repaintTimer_;
  AddressProbe addressProbe_;
  Journal journal_;
  // Why a search found nothing; after the comm and the adapter, which it uses.
  std::unique_ptr<ReasonsCheck> reasons_;
  // The option dialog being opened, and a close asked for meanwhile.
  OptionDialog* optionOpening_ = nullptr;
  bool closeAfterOption_ = false;
  FileChooser chooseFile_;
  DatagramPort* settingPort_ = nullptr;
  QAction* exportAction_ = nullptr;
  QAction* applyPlanAction_ = nullptr;
  QAction* blinkAction_ = nullptr;
  QAction* settingLogAction_ = nullptr;
  // A blink from the list waits for the unit; a close asked for meanwhile.
  bool blinking_ = false;
  bool closeAfterBlink_ = false;
};

}  // namespace kzd

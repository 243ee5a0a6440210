// SettingDialog: the modal dialog in which the operator edits one unit's name, address, mask,
// location, Target TX bands and Remote channels. SettingForm holds every rule; this dialog
// shows the form's controls in widgets, filters what is typed, forwards the operator's actions
// and, on OK, runs SettingProgressDialog with the form's pending values.
#pragma once

#include <QDialog>
#include <array>

#include "journal.h"
#include "setting_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kzd {

class SettingDialog : public QDialog, private FormMessages {
  Q_OBJECT

 public:
  // `parent` is the main window; comm and list are its own and outlive the dialog. `probe`
  // asks whether a changed address is free (ProbeAddress). A setting is recorded in
  // `journal` when there is one.
  SettingDialog(QWidget* parent, UnitLink& comm, DeviceListView& list, AddressProbe probe,
                Journal* journal = nullptr);

  // Ends at once with Rejected when no unit row was selected.
  int exec() override;

  const SettingForm& Form() const { return form_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  // Octets 0-3 are the IP address, 4-7 the subnet mask.
  QLineEdit* OctetEdit(int octet) const { return octetEdits_.at(octet); }
  QComboBox* LocationCombo() const { return locationCombo_; }
  QLabel* TargetTxLabel() const { return targetTxLabel_; }
  QLabel* RemoteChLabel() const { return remoteChLabel_; }
  QCheckBox* TargetTxBox(int box) const { return targetTxBoxes_.at(box); }
  QCheckBox* CustomBox() const { return customBox_; }
  QCheckBox* ChannelBox(int channel) const { return channelBoxes_.at(channel); }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  void accept() override;
  // Cancel, Escape and the close box: no octet check runs any more. While the address probe
  // runs they take effect once it answers: the dialog then closes with nothing written.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowMessage(const std::wstring& text, int kind) override;
  void ShowTargetTxWarning() override;

  void CreateControls();
  void PlaceControls(QWidget* mainWindow);
  void ConnectActions();
  // Mirrors the form's controls in the widgets after every action.
  void ShowControls();
  // Locks every input that could change the committed values while the probe runs.
  void ShowCommitWait();
  // Key and mouse rules that apply before the widgets see an event; true swallows it.
  bool FilterEvent(QWidget* receiver, QEvent* event);
  void CheckOctetLater(int octet);
  void OnOk();
  void OnCommitted(const CommitResult& result);
  // Runs the setting of the committed values and records it.
  void RunSetting();

  UnitLink& comm_;
  DeviceListView& list_;
  AddressProbe probe_;
  Journal* journal_;
  // OK was pressed and its commit (the probe, then the setting) has not ended yet.
  bool committing_ = false;
  // Cancel, Esc or the close box came while the probe ran.
  bool cancelRequested_ = false;
  SettingForm form_;
  SettingValues pendingValues_;
  bool loaded_ = false;

  QLineEdit* nameEdit_ = nullptr;
  std::array<QLineEdit*, kOctetEditCount> octetEdits_{};
  QComboBox* locationCombo_ = nullptr;
  QLabel* targetTxLabel_ = nullptr;
  QLabel* remoteChLabel_ = nullptr;
  std::array<QCheckBox*, kTargetTxBoxCount> targetTxBoxes_{};
  QCheckBox* customBox_ = nullptr;
  std::array<QCheckBox*, kChannelBoxCount> channelBoxes_{};
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace kzd

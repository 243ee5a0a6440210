// SettingForm: the setting dialog's members and rules without any widgets.
//
// The form loads one unit from the selected row of the device list and its DeviceNode, keeps
// the state of every control (texts, check boxes, the location combo, OK), applies the
// location, Target TX and Remote CH rules to the operator's actions, checks the octet entries
// and, on OK, turns its state into the pending values of the setting sequence. The Qt dialog
// mirrors Controls() in its widgets and forwards the operator's actions; kzd01ctl drives the
// same actions from its options. The form shows nothing itself: messages go to FormMessages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device_list_view.h"
#include "form_messages.h"
#include "octet_entry.h"
#include "radio_plan.h"
#include "setting_values.h"
#include "unit_link.h"

namespace kzd {

struct CheckBoxState {
  std::wstring caption;
  bool checked = false;
  bool visible = true;
  bool enabled = true;
};

// Combo indices of the location combo; 1 to 4 equal the location codes.
inline constexpr int kLocationUndefinedIndex = 0;
// The location index of a unit whose Location cell names no location.
inline constexpr int kLocationNone = 5;

struct SettingFormControls {
  std::wstring caption;  // window caption
  std::wstring name;     // name edit
  std::array<std::wstring, 4> ipOctets;
  std::array<std::wstring, 4> maskOctets;
  std::vector<std::wstring> locationItems;
  int locationIndex = -1;
  bool locationEnabled = true;
  bool targetTxLabelVisible = true;
  bool remoteChLabelVisible = true;
  std::array<CheckBoxState, kTargetTxBoxCount> targetTx;
  CheckBoxState custom;
  std::array<CheckBoxState, kChannelBoxCount> channels;  // CH14, CH19, CH24
  bool okEnabled = true;
};

// The dialog's value members besides the edit texts.
struct SettingFormMembers {
  std::uint32_t origIp = 0;  // host order, as the list showed it when the form loaded
  int selectedItem = -1;
  // The band code; for newer firmware the Target TX flag set it had at load.
  std::uint8_t bandCode = 0;
  std::uint8_t remoteCh = 0;  // CH14 0x01, CH19 0x02, CH24 0x04, kCustomMark
  std::uint8_t customCh = 0;
  std::uint8_t location = 0;  // 0 until a location is applied or committed
  // The flag set at load; the band code of the first checked box while editing; the flag set
  // again after OK.
  std::uint8_t targetTx = 0;
  int prevLocation = 0;
  bool closing = false;
  bool initializing = false;
};

// ProbeAddress: hands `done` 1 when nothing answers the address (network order), perhaps later.
using AddressProbe =
    std::function<void(std::uint32_t addressNetOrder, std::function<void(int result)> done)>;

inline constexpr const wchar_t* kMaskRefusedMessage =
    L"Subnetmask Error\nYou entered an invalid subnet mask. The subnet mask has to be\n"
    L"contiguous. Please enter a valid mask.";
inline constexpr const wchar_t* kAddressInUseMessage =
    L"Specified IP has already\nbeen used with other devices.";
// A probe that cannot be made says nothing about the address, so it is not reported as in use.
inline constexpr const wchar_t* kAddressNotCheckedMessage =
    L"The new IP address could not be checked:\n"
    L"this program may not send the ICMP echo that asks\n"
    L"whether another host uses it. Nothing was written.\n"
    L"Give it the capability cap_net_raw or allow ping\n"
    L"sockets (net.ipv4.ping_group_range).";

enum class OctetCheck {
  kPassed,      // valid, or not checked because the dialog is closing
  kEmpty,       // message shown; the edit gets the focus back
  kOutOfRange,  // message shown; the edit gets the focus back with its text selected
};

enum class CommitOutcome {
  kStayOpen,           // an entry was refused; focus the octet edit named in the result
  kAddressInUse,       // the refusal was shown; the dialog ends without writing anything
  kAddressNotChecked,  // the probe could not be made; shown, and nothing is written either
  kRunSetting,         // the pending values are final: run the setting sequence
  kCancelled,          // Cancel came while the probe ran: nothing is shown or written
  kCommitPending,      // an earlier commit still waits for its probe; this one did nothing
};

struct CommitResult {
  CommitOutcome outcome = CommitOutcome::kStayOpen;
  int focusOctet = -1;
  bool selectOctetText = false;
};

using CommitDone = std::function<void(const CommitResult& result)>;

class SettingForm {
 public:
  // The view, the link and the message sink must outlive the form.
  SettingForm(const DeviceListView& view, UnitLink& comm, FormMessages& messages);

  // Fills the form from the selected row and its unit. False when no unit row is selected: the
  // dialog ends at once.
  bool Load();

  const SettingFormControls& Controls() const { return controls_; }
  const SettingFormMembers& Members() const { return members_; }
  // Addresses built from the octet texts as they stand, host order.
  std::uint32_t NewIp() const { return OctetsToAddress(controls_.ipOctets); }
  std::uint32_t NewMask() const { return OctetsToAddress(controls_.maskOctets); }
  // True when the unit's Target TX cell reads "Unknown" (it refused its device information).
  bool UnknownUnit() const { return unknownUnit_; }
  bool NewFirmware() const;

  // Edits. Texts longer than the edit holds are refused (false) and leave it unchanged; the GUI
  // passes every character that reaches its edits, typed or pasted, through FilterNameKey and
  // OctetKeyPasses before these see the text.
  bool SetName(const std::wstring& name);
  bool SetOctetText(int octet, const std::wstring& text);

  // The operator's actions on the radio plan. Actions on hidden or disabled controls are
  // ignored and return false.
  bool SelectLocation(int index);
  bool ClickTargetTx(int box);
  bool ClickCustom();
  bool ClickChannel(int channel);

  // An octet edit lost the focus; no check while the focus goes to Cancel, the dialog closes
  // or a commit waits for its probe.
  OctetCheck LeaveOctet(int octet, bool focusGoesToCancel);
  // Cancel, Esc and the close box: no octet check runs from here on, and a commit waiting for
  // its probe ends as kCancelled when the answer comes.
  void Cancel() { members_.closing = true; }

  // OK: the entry checks and the commit computations; points the link at the unit and probes
  // a changed address unless another listed unit already holds it. `done` gets the result,
  // after the probe's answer when there is a probe; the form must outlive it. Once the checks
  // pass the values are final: until the probe answers (Committing) every edit and action is
  // refused, and a second Commit ends at once with kCommitPending.
  void Commit(const AddressProbe& probe, CommitDone done);
  bool Committing() const { return committing_; }
  // The values for the setting sequence: those Commit fixed once its checks passed, else the
  // controls' as they stand.
  SettingValues PendingValues() const;
  // The setting sequence has ended. Only a completed setting stores the committed Target TX
  // flags in the unit's record: a failed one leaves the unit as it was.
  void SettingEnded(bool completed);

 private:
  DeviceNode* Node() const;
  SettingValues ValuesOfControls() const;
  bool HeldByAnotherUnit(std::uint32_t addressNetOrder) const;
  void RefuseAddress(const CommitDone& done);
  void LoadTargetTxBoxes(int locationIndex);
  std::array<bool, kTargetTxBoxCount> TargetTxChecks() const;
  void SetTargetTxPlan(int locationIndex);
  void RefreshTargetTxBoxes();
  void ApplyRemoteChannels(bool shown, std::uint8_t band, std::uint8_t flags);
  void ApplySingleTxRule(int clickedBox);
  void SetChannelsEnabled(bool enabled);
  void UpdateOkButton();

  const DeviceListView& view_;
  UnitLink& comm_;
  FormMessages& messages_;
  SettingFormControls controls_;
  SettingFormMembers members_;
  bool unknownUnit_ = false;
  // A commit waits for its probe's answer.
  bool committing_ = false;
  std::optional<SettingValues> committed_;
};

}  // namespace kzd

#include "setting_form.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

#include "address_text.h"
#include "ansi_text.h"
#include "echo_reply_match.h"
#include "name_entry.h"
#include "netmask_table.h"
#include "progress_view.h"

namespace kzd {

namespace {

constexpr std::array<const wchar_t*, 5> kLocationItems = {L"Undefined", L"Japan", L"North America",
                                                          L"Europe", L"China"};
constexpr std::array<const wchar_t*, kChannelBoxCount> kChannelCaptions = {
    L"CH14(2420MHz)", L"CH19(2445MHz)", L"CH24(2470MHz)"};

// Location index of a Location cell text; 5 for anything that names no location.
int LocationIndexOf(const std::wstring& text) {
  for (int index = 1; index <= 4; ++index) {
    if (text == kLocationItems[index]) {
      return index;
    }
  }
  return kLocationNone;
}

// An address cell's text in host order; a text that is no dotted address reads as four 255s.
std::uint32_t AddressOfCell(const std::wstring& text) {
  const std::optional<std::uint32_t> parsed = ParseDottedAddress(Utf8FromWide(text));
  return parsed ? ntohl(*parsed) : 0xFFFFFFFFu;
}

}  // namespace

SettingForm::SettingForm(const DeviceListView& view, UnitLink& comm, FormMessages& messages)
    : view_(view), comm_(comm), messages_(messages) {
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    controls_.targetTx[box].caption = TemplateTargetTxCaption(box);
  }
  controls_.custom.caption = L"Custom";
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    controls_.channels[channel].caption = kChannelCaptions[channel];
  }
  controls_.caption = L"Setting - ";
}

DeviceNode* SettingForm::Node() const {
  if (members_.selectedItem < 0) {
    return nullptr;
  }
  return comm_.Devices().NodeByNumber(static_cast<std::uint16_t>(members_.selectedItem));
}

bool SettingForm::NewFirmware() const {
  const DeviceNode* node = Node();
  return node != nullptr && node->newFirmware;
}

bool SettingForm::Load() {
  members_.selectedItem = view_.SelectedRow();
  const DeviceNode* node = Node();
  // A placeholder row has no unit behind it; the dialog has nothing to edit.
  if (node == nullptr) {
    return false;
  }
  const int row = members_.selectedItem;

  controls_.name = view_.CellText(row, kColumnName);
  controls_.caption = L"Setting - [" + controls_.name + L"]";
  members_.origIp = AddressOfCell(view_.CellText(row, kColumnIp));
  AddressToOctets(members_.origIp, controls_.ipOctets);
  AddressToOctets(AddressOfCell(view_.CellText(row, kColumnMask)), controls_.maskOctets);

  members_.bandCode = node->bandCode;
  members_.remoteCh = node->remoteCh;
  members_.customCh = node->customCh;

  unknownUnit_ = view_.CellText(row, kColumnTargetTx) == kUnknownText;
  int locationIndex = 0;
  controls_.locationItems.clear();
  if (unknownUnit_) {
    controls_.locationItems.emplace_back(kUnknownText);
  } else {
    controls_.locationItems.assign(kLocationItems.begin(), kLocationItems.end());
    locationIndex = LocationIndexOf(view_.CellText(row, kColumnLocation));
  }
  controls_.targetTxLabelVisible = !unknownUnit_ && locationIndex != kLocationNone;
  controls_.remoteChLabelVisible = !unknownUnit_;

  members_.prevLocation = locationIndex;
  members_.targetTx = node->targetTx;
  LoadTargetTxBoxes(locationIndex);

  // The unit's own Remote CH state, shown as it is (the loading form).
  members_.initializing = true;
  if (node->newFirmware) {
    members_.bandCode = members_.targetTx;
  }
  ApplyRemoteChannels(!unknownUnit_, members_.bandCode, members_.remoteCh);
  members_.initializing = false;

  UpdateOkButton();
  members_.closing = false;
  members_.location = 0;
  return true;
}

void SettingForm::LoadTargetTxBoxes(int locationIndex) {
  auto& boxes = controls_.targetTx;
  if (unknownUnit_) {
    controls_.locationIndex = 0;
    controls_.locationEnabled = false;
    for (CheckBoxState& box : boxes) {
      box.visible = false;
    }
    return;
  }
  if (locationIndex == kLocationNone) {
    controls_.locationIndex = kLocationUndefinedIndex;
    for (CheckBoxState& box : boxes) {
      box.visible = false;
    }
    return;
  }
  controls_.locationIndex = locationIndex;
  SetTargetTxPlan(locationIndex);
  const bool newFirmware = NewFirmware();
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    if (!boxes[box].visible) {
      continue;
    }
    // Newer firmware reports a flag per box, older firmware the band code of its one band.
    boxes[box].checked = newFirmware ? (members_.targetTx & (1u << box)) != 0
                                     : EditingBandCode(locationIndex, box) == members_.bandCode;
  }
}

std::array<bool, kTargetTxBoxCount> SettingForm::TargetTxChecks() const {
  std::array<bool, kTargetTxBoxCount> checked{};
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    checked[box] = controls_.targetTx[box].checked;
  }
  return checked;
}

void SettingForm::SetTargetTxPlan(int locationIndex) {
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    controls_.targetTx[box].caption = TargetTxCaption(locationIndex, box);
    controls_.targetTx[box].visible = TargetTxBoxShown(locationIndex, box);
  }
}

void SettingForm::SetChannelsEnabled(bool enabled) {
  for (CheckBoxState& channel : controls_.channels) {
    channel.enabled = enabled;
  }
}

void SettingForm::UpdateOkButton() {
  if (unknownUnit_) {
    // Such a unit gets no radio plan, so nothing about it can be missing.
    controls_.okEnabled = true;
    return;
  }
  if (controls_.locationIndex == kLocationUndefinedIndex) {
    controls_.okEnabled = false;
    return;
  }
  // Hidden boxes count with whatever check they have; "Custom" is no channel.
  bool anyTargetTx = false;
  for (const CheckBoxState& box : controls_.targetTx) {
    anyTargetTx = anyTargetTx || box.checked;
  }
  bool anyChannel = false;
  for (const CheckBoxState& channel : controls_.channels) {
    anyChannel = anyChannel || channel.checked;
  }
  controls_.okEnabled = anyTargetTx && anyChannel;
}

bool SettingForm::SetName(const std::wstring& name) {
  if (committing_ || name.size() > kNameLengthLimit) {
    return false;
  }
  controls_.name = name;
  return true;
}

bool SettingForm::SetOctetText(int octet, const std::wstring& text) {
  if (committing_ || octet < 0 || octet >= kOctetEditCount || text.size() > kOctetTextLimit) {
    return false;
  }
  auto& target = octet < kFirstMaskOctet ? controls_.ipOctets[octet]
                                         : controls_.maskOctets[octet - kFirstMaskOctet];
  target = text;
  return true;
}

OctetCheck SettingForm::LeaveOctet(int octet, bool focusGoesToCancel) {
  // While the probe runs every octet has been checked, and a box must not open over the wait.
  if (focusGoesToCancel || members_.closing || committing_ || octet < 0 ||
      octet >= kOctetEditCount) {
    return OctetCheck::kPassed;
  }
  const std::wstring& text = octet < kFirstMaskOctet
                                 ? controls_.ipOctets[octet]
                                 : controls_.maskOctets[octet - kFirstMaskOctet];
  const std::optional<std::wstring> message = OctetEntryMessage(octet, text);
  if (!message) {
    return OctetCheck::kPassed;
  }
  messages_.ShowMessage(*message, kMsgWarning);
  return text.empty() ? OctetCheck::kEmpty : OctetCheck::kOutOfRange;
}

void SettingForm::Commit(const AddressProbe& probe, CommitDone done) {
  if (committing_) {
    done({CommitOutcome::kCommitPending});
    return;
  }
  committed_.reset();
  // Enter commits without leaving the edit, so the leave check may never have run: an octet
  // that is empty or out of range would be written as a wrong address.
  for (int octet = 0; octet < kOctetEditCount; ++octet) {
    const OctetCheck check = LeaveOctet(octet, false);
    if (check != OctetCheck::kPassed) {
      done({CommitOutcome::kStayOpen, octet, check == OctetCheck::kOutOfRange});
      return;
    }
  }

  members_.targetTx = 0;
  if (controls_.locationIndex >= 1 && controls_.locationIndex <= 4) {
    members_.location = static_cast<std::uint8_t>(controls_.locationIndex);
  }
  // With several boxes checked the last band code wins.
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    if (!controls_.targetTx[box].checked) {
      continue;
    }
    const CommitBoxEffect effect = CommitEffect(members_.location, box);
    if (effect.bandCode) {
      members_.bandCode = *effect.bandCode;
    }
    if (effect.setsBit) {
      members_.targetTx = static_cast<std::uint8_t>(members_.targetTx | (1u << box));
    }
  }

  // The unit gets the channels the operator sees checked. A location change leaves the
  // default set of the old band in remoteCh while it unchecks the boxes, and channels checked
  // under "Custom" afterwards would be added to it.
  if (!unknownUnit_) {
    std::uint8_t channels = 0;
    for (int channel = 0; channel < kChannelBoxCount; ++channel) {
      if (controls_.channels[channel].checked) {
        channels = static_cast<std::uint8_t>(channels | (1u << channel));
      }
    }
    members_.remoteCh = static_cast<std::uint8_t>((members_.remoteCh & kCustomMark) | channels);
  }

  if (!IsNetmaskInTable(NewMask())) {
    messages_.ShowMessage(kMaskRefusedMessage, kMsgWarning);
    done({CommitOutcome::kStayOpen, kFirstMaskOctet, true});
    return;
  }

  controls_.okEnabled = false;
  // From here the values are final: what the operator does while the probe runs changes none.
  committed_ = ValuesOfControls();
  if (const DeviceNode* node = Node()) {
    comm_.AddressUnit(*node);
  }

  if (NewIp() == members_.origIp) {
    done({CommitOutcome::kRunSetting});
    return;
  }
  // A unit the search listed may sit in another subnet, where no echo reaches it: its address
  // is taken all the same.
  if (HeldByAnotherUnit(htonl(NewIp()))) {
    RefuseAddress(done);
    return;
  }
  committing_ = true;
  probe(htonl(NewIp()), [this, done = std::move(done)](int result) {
    committing_ = false;
    if (members_.closing) {
      done({CommitOutcome::kCancelled});
      return;
    }
    if (result == kProbeImpossible) {
      messages_.ShowMessage(kAddressNotCheckedMessage, kMsgFailure);
      done({CommitOutcome::kAddressNotChecked});
      return;
    }
    // An answer from the address, or one that cannot be judged, counts as in use.
    if (result != kProbeFree) {
      RefuseAddress(done);
      return;
    }
    done({CommitOutcome::kRunSetting});
  });
}

void SettingForm::RefuseAddress(const CommitDone& done) {
  messages_.ShowMessage(kAddressInUseMessage, kMsgFailure);
  done({CommitOutcome::kAddressInUse});
}

bool SettingForm::HeldByAnotherUnit(std::uint32_t addressNetOrder) const {
  const DeviceNode* own = Node();
  for (const DeviceNode* node = comm_.Devices().head; node != nullptr; node = node->next) {
    if (node != own && node->ipAddress == addressNetOrder) {
      return true;
    }
  }
  return false;
}

SettingValues SettingForm::PendingValues() const {
  return committed_ ? *committed_ : ValuesOfControls();
}

SettingValues SettingForm::ValuesOfControls() const {
  SettingValues values;
  values.newName = PadName(controls_.name);
  values.newIp = NewIp();
  values.ipOctetText = controls_.ipOctets;
  values.newMask = NewMask();
  values.maskOctetText = controls_.maskOctets;
  values.bandCode = members_.bandCode;
  values.remoteCh = members_.remoteCh;
  values.customCh = members_.customCh;
  values.location = members_.location;
  values.targetTx = members_.targetTx;
  values.selectedItem = members_.selectedItem;
  return values;
}

void SettingForm::SettingEnded(bool completed) {
  DeviceNode* node = Node();
  if (completed && node != nullptr) {
    node->targetTx = members_.targetTx;
  }
}

}  // namespace kzd

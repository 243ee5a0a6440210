// The rules that keep the location, the Target TX boxes and the Remote CH boxes of the setting
// form consistent while the operator edits.
#include "setting_form.h"

namespace kzd {

namespace {

// Callers other than the widgets reach the click actions too, so a hidden or disabled box must be
// refused here and not just left undrawn.
bool Clickable(const CheckBoxState& box) {
  return box.visible && box.enabled;
}

}  // namespace

// Derives band code and location from the boxes as they stand, so callers settle the checks first.
// For locations 1 to 4, bandCode and targetTx both receive the first checked box's code; Commit
// later rebuilds targetTx as a flag set. Any other index hides the radio plan and stores
// kLocationNone.
void SettingForm::RefreshTargetTxBoxes() {
  const int index = controls_.locationIndex;
  if (index >= 1 && index <= 4) {
    SetTargetTxPlan(index);
    const std::uint8_t code = FirstCheckedBandCode(index, TargetTxChecks());
    members_.bandCode = code;
    members_.targetTx = code;
    members_.location = static_cast<std::uint8_t>(index);
    return;
  }
  for (CheckBoxState& box : controls_.targetTx) {
    box.caption.clear();
    box.visible = false;
  }
  controls_.custom.visible = false;
  for (CheckBoxState& channel : controls_.channels) {
    channel.visible = false;
  }
  members_.location = kLocationNone;
}

// Redraws the Remote CH boxes from customCh, the band and the flags passed in. It changes neither
// remoteCh nor customCh, so callers must update customCh beforehand.
void SettingForm::ApplyRemoteChannels(bool shown, std::uint8_t band, std::uint8_t flags) {
  const bool custom = members_.customCh == 1;
  // Done ahead of the early return and the group test, so without "Custom" the channels end up
  // disabled even when hidden or when the band has no channel group.
  if (!custom) {
    SetChannelsEnabled(false);
  }
  if (!shown) {
    for (CheckBoxState& channel : controls_.channels) {
      channel.visible = false;
    }
    controls_.custom.visible = false;
    return;
  }
  const ChannelGroup group = ChannelGroupOf(band);
  if (group != ChannelGroup::kNone) {
    SetChannelsEnabled(custom);
    controls_.custom.enabled = true;
  }
  // Loading shows the unit's own channels; otherwise only those its band allows.
  std::uint8_t allowed = kAllChannels;
  if (!members_.initializing) {
    allowed = DefaultRemoteCh(band).value_or(0);
  }
  // A channel needs its bit in both sets: allowed 0x03 with flags 0x05 checks only CH14. A band
  // without a default set allows 0, which clears all three.
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    const std::uint8_t flag = static_cast<std::uint8_t>(1u << channel);
    controls_.channels[channel].checked = (allowed & flag) != 0 && (flags & flag) != 0;
  }
  controls_.custom.checked = custom;
}

// Expects the clicked box to be toggled already and skips it. The loop stops at the first other
// checked box, which is enough while at most one was checked before the click.
void SettingForm::ApplySingleTxRule(int clickedBox) {
  // Older firmware takes one band only: the box checked before gives way to the new one.
  if (NewFirmware()) {
    return;
  }
  for (int box = 0; box < kTargetTxBoxCount; ++box) {
    if (box != clickedBox && controls_.targetTx[box].checked) {
      controls_.targetTx[box].checked = false;
      if (showTargetTxWarning) {
        messages_.ShowTargetTxWarning();
      }
      return;
    }
  }
}

bool SettingForm::SelectLocation(int index) {
  if (committing_ || !controls_.locationEnabled || index < 0 ||
      index >= static_cast<int>(controls_.locationItems.size())) {
    return false;
  }
  // Picking the location already chosen changes nothing. Resetting the Remote CH members here
  // would leave "Custom" and the operator's channels on screen while the unit is written
  // without them.
  if (index == members_.prevLocation) {
    return true;
  }
  controls_.locationIndex = index;

  // Another location has other bands: every box starts cleared, "Custom" included.
  controls_.custom.visible = true;
  controls_.custom.checked = false;
  for (CheckBoxState& channel : controls_.channels) {
    channel.visible = true;
    channel.checked = false;
  }
  for (CheckBoxState& box : controls_.targetTx) {
    box.checked = false;
  }
  controls_.targetTxLabelVisible = true;
  controls_.remoteChLabelVisible = true;

  // Undefined has no bands or channels to offer, so its branch hides the whole plan.
  if (index >= 1 && index <= 4) {
    SetTargetTxPlan(index);
    members_.location = static_cast<std::uint8_t>(index);
  } else {
    for (CheckBoxState& box : controls_.targetTx) {
      box.caption.clear();
      box.visible = false;
    }
    controls_.targetTxLabelVisible = false;
    controls_.remoteChLabelVisible = false;
    controls_.custom.visible = false;
    for (CheckBoxState& channel : controls_.channels) {
      channel.visible = false;
    }
    members_.location = kLocationNone;
  }

  members_.remoteCh = DefaultRemoteCh(members_.targetTx).value_or(kAllChannels);
  members_.customCh = 0;
  members_.prevLocation = index;
  // All Target TX boxes are clear by now, so OK goes off until a band and a channel are checked.
  UpdateOkButton();
  return true;
}

bool SettingForm::ClickTargetTx(int box) {
  if (committing_ || box < 0 || box >= kTargetTxBoxCount || !Clickable(controls_.targetTx[box])) {
    return false;
  }
  controls_.targetTx[box].checked = !controls_.targetTx[box].checked;

  // Under "Custom" the band code and targetTx are not recomputed on the click; Commit works them
  // out from the checked boxes.
  if (controls_.custom.checked) {
    // The operator's own channels stay through band changes.
    members_.remoteCh = static_cast<std::uint8_t>(members_.remoteCh | kCustomMark);
    members_.customCh = 1;
    ApplySingleTxRule(box);
    SetChannelsEnabled(true);
  } else {
    members_.remoteCh = static_cast<std::uint8_t>(members_.remoteCh & ~kCustomMark);
    // Must precede ApplyRemoteChannels, which would check "Custom" again if this were still 1.
    members_.customCh = 0;
    // Runs before the refresh: with box 0 checked and box 2 clicked, the first checked box would
    // otherwise still be box 0.
    ApplySingleTxRule(box);
    RefreshTargetTxBoxes();
    if (NewFirmware()) {
      members_.bandCode = members_.targetTx;
    }
    members_.remoteCh = DefaultRemoteCh(members_.bandCode).value_or(0);
    SetChannelsEnabled(false);
    ApplyRemoteChannels(true, members_.bandCode, members_.remoteCh);
  }
  UpdateOkButton();
  return true;
}

bool SettingForm::ClickCustom() {
  if (committing_ || !Clickable(controls_.custom)) {
    return false;
  }
  controls_.custom.checked = !controls_.custom.checked;
  // Switching "Custom" on keeps the current channel checks as the starting point. Switching it off
  // drops them for the band's default set.
  if (controls_.custom.checked) {
    members_.remoteCh = static_cast<std::uint8_t>(members_.remoteCh | kCustomMark);
    members_.customCh = 1;
    SetChannelsEnabled(true);
  } else {
    members_.remoteCh = static_cast<std::uint8_t>(members_.remoteCh & ~kCustomMark);
    members_.customCh = 0;
    // Target TX clicks made under "Custom" left bandCode alone, so it is brought up to date before
    // the default channels are looked up.
    RefreshTargetTxBoxes();
    members_.remoteCh = DefaultRemoteCh(members_.bandCode).value_or(0);
    SetChannelsEnabled(false);
    ApplyRemoteChannels(true, members_.bandCode, members_.remoteCh);
  }
  UpdateOkButton();
  return true;
}

bool SettingForm::ClickChannel(int channel) {
  if (committing_ || channel < 0 || channel >= kChannelBoxCount ||
      !Clickable(controls_.channels[channel])) {
    return false;
  }
  CheckBoxState& box = controls_.channels[channel];
  box.checked = !box.checked;
  const std::uint8_t flag = static_cast<std::uint8_t>(1u << channel);
  // Keeps remoteCh in step with the box and leaves the other bits, kCustomMark included:
  // unchecking CH19 turns 0x07 into 0x05.
  members_.remoteCh =
      static_cast<std::uint8_t>(box.checked ? members_.remoteCh | flag : members_.remoteCh & ~flag);
  UpdateOkButton();
  return true;
}

}  // namespace kzd

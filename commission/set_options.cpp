/*
 * Puts the command's options into the setting form by the steps an operator would take, so that
 * the form's own rules apply. SetOptionsSpellingError judges what the text alone can show;
 * ApplySetOptions runs it first, and the later steps dereference their parsed results on the
 * strength of that. The order of the rest matters: bands are matched against what the form offers
 * once the location is chosen, and the default channels follow the chosen band. When a step fails,
 * options applied before it stay in the form.
 */
#include "set_options.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "name_entry.h"
#include "octet_entry.h"

namespace kzd {

namespace {

// In the order of the form's channel boxes: ChannelsOf returns flags by this index, and
// ChooseRemoteCh applies them to controls.channels.
constexpr const wchar_t* kChannelNames[kChannelBoxCount] = {L"CH14", L"CH19", L"CH24"};
constexpr const wchar_t* kNameCharacters =
    L"--name: a name holds at most 16 of these characters: capitals, digits, blank and "
    L"! # $ & ( ) + - = [ ] _ @ (small letters become capitals).";

// Options are ASCII; anything else is no character the dialog could take.
std::optional<std::wstring> WideFromAscii(const std::string& text) {
  std::wstring wide;
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // as ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::nullopt;
    }
    wide += static_cast<wchar_t>(c);
  }
  return wide;
}

// Keeps empty items: "CH14,,CH24" gives three and an empty text gives one. That is how OctetsOf
// and ChannelsOf come to refuse stray separators.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    items.push_back(text.substr(start, at - start));
    if (at == std::wstring::npos) {
      return items;
    }
    start = at + 1;
  }
}

bool SameLetters(const std::wstring& a, const std::wstring& b) {
  // Passing both ends makes the lengths count too, so CH1 does not match CH14.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// Four parts as the octet edits take them: one to three digits each.
std::optional<std::array<std::wstring, 4>> OctetsOf(const std::string& text) {
  // Judges the spelling, not the range: whether a part such as 999 may stand is left to the form,
  // which TypeOctets asks through LeaveOctet.
  const std::optional<std::wstring> wide = WideFromAscii(text);
  if (!wide) {
    return std::nullopt;
  }
  const std::vector<std::wstring> parts = Split(*wide, L'.');
  if (parts.size() != 4) {
    return std::nullopt;
  }
  std::array<std::wstring, 4> octets;
  for (std::size_t i = 0; i < 4; ++i) {
    if (parts[i].empty() || parts[i].size() > kOctetTextLimit ||
        !std::all_of(parts[i].begin(), parts[i].end(),
                     [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
      return std::nullopt;
    }
    octets[i] = parts[i];
  }
  return octets;
}

// The channel set a --remote-ch list names, or nullopt when it names something else.
std::optional<std::array<bool, kChannelBoxCount>> ChannelsOf(const std::wstring& list) {
  // "ch24,CH14" gives {true, false, true}; order, case and repeats make no difference. Blanks are
  // not trimmed, so "CH14, CH19" is refused.
  std::array<bool, kChannelBoxCount> wanted{};
  for (const std::wstring& item : Split(list, L',')) {
    const auto* found = std::find_if(std::begin(kChannelNames), std::end(kChannelNames),
                                     [&](const wchar_t* name) { return SameLetters(item, name); });
    if (found == std::end(kChannelNames)) {
      return std::nullopt;
    }
    wanted[static_cast<std::size_t>(found - std::begin(kChannelNames))] = true;
  }
  return wanted;
}

bool IsDefault(const std::wstring& text) {
  return SameLetters(text, L"default");
}

// Returns false so that a caller can show the message and fail in one return statement.
bool Refuse(FormMessages& messages, const std::wstring& text) {
  messages.ShowMessage(text, kMsgWarning);
  return false;
}

// The text must have passed OctetsOf already. The index first is 0 for the address and
// kFirstMaskOctet for the mask. All four parts are typed before the first is left, so no part is
// checked beside an old one.
bool TypeOctets(SettingForm& form, int first, const std::string& text) {
  const std::array<std::wstring, 4> octets = *OctetsOf(text);
  for (int i = 0; i < 4; ++i) {
    form.SetOctetText(first + i, octets[i]);
  }
  // The operator tabs through the four edits; each is checked as it is left.
  for (int i = 0; i < 4; ++i) {
    if (form.LeaveOctet(first + i, false) != OctetCheck::kPassed) {
      return false;
    }
  }
  return true;
}

bool ChooseTargetTx(SettingForm& form, const std::wstring& list, FormMessages& messages) {
  const SettingFormControls& controls = form.Controls();
  std::wstring offered;
  for (const CheckBoxState& box : controls.targetTx) {
    if (box.visible) {
      offered += (offered.empty() ? L"" : L", ") + box.caption;
    }
  }
  if (offered.empty()) {
    return Refuse(messages,
                  L"--target-tx: the unit has no location with Target TX bands; choose "
                  L"one with --location.");
  }
  std::array<bool, kTargetTxBoxCount> wanted{};
  int count = 0;
  for (const std::wstring& item : Split(list, L',')) {
    int found = -1;
    for (int box = 0; box < kTargetTxBoxCount; ++box) {
      if (controls.targetTx[box].visible && SameLetters(item, controls.targetTx[box].caption)) {
        found = box;
      }
    }
    if (found < 0) {
      return Refuse(messages, L"--target-tx: " + item + L" is not a Target TX band of " +
                                  controls.locationItems[controls.locationIndex] + L" (" + offered +
                                  L").");
    }
    // Counts distinct bands, so naming one band twice does not trip the limit for older firmware
    // below.
    count += wanted[found] ? 0 : 1;
    wanted[found] = true;
  }
  // Older firmware takes one band; the dialog would give way to the last box and warn.
  if (count > 1 && !form.NewFirmware()) {
    messages.ShowTargetTxWarning();
    return false;
  }
  // Unchecking first keeps the single-TX rule out of the way on older firmware.
  for (const bool check : {false, true}) {
    for (int box = 0; box < kTargetTxBoxCount; ++box) {
      // With box 0 checked and box 2 wanted, the first pass clicks 0 off and the second clicks 2
      // on. Boxes that are right already are left alone, as a click would flip them.
      if (wanted[box] == check && controls.targetTx[box].checked != check) {
        form.ClickTargetTx(box);
      }
    }
  }
  return true;
}

bool ChooseRemoteCh(SettingForm& form, const std::wstring& text, FormMessages& messages) {
  const SettingFormControls& controls = form.Controls();
  if (!controls.custom.visible) {
    return Refuse(messages,
                  L"--remote-ch: the unit has no location with Remote CH channels; "
                  L"choose one with --location.");
  }
  if (IsDefault(text)) {
    // Turning "Custom" off shows the default set of the chosen band.
    if (!controls.custom.checked) {
      // Custom has to be on for the next click to turn it off; starting from off, that click alone
      // would turn it on.
      form.ClickCustom();
    }
    form.ClickCustom();
    return true;
  }
  const std::array<bool, kChannelBoxCount> wanted = *ChannelsOf(text);
  if (!controls.custom.checked) {
    form.ClickCustom();
  }
  for (int channel = 0; channel < kChannelBoxCount; ++channel) {
    if (controls.channels[channel].checked != wanted[channel]) {
      form.ClickChannel(channel);
    }
  }
  return true;
}

}  // namespace

std::optional<std::wstring> SetOptionsSpellingError(const SetOptions& options) {
  if (options.name) {
    const std::optional<std::wstring> wide = WideFromAscii(*options.name);
    if (!wide || !TypedName(*wide)) {
      // The length message needs a name that is all ASCII; a long name with other characters gets
      // the message about characters.
      return wide && wide->size() > kNameLengthLimit ? kNameTooLongMessage : kNameCharacters;
    }
  }
  if (options.ip && !OctetsOf(*options.ip)) {
    return L"--ip: expected A.B.C.D, each part one to three digits.";
  }
  if (options.mask && !OctetsOf(*options.mask)) {
    return L"--mask: expected A.B.C.D, each part one to three digits.";
  }
  if (options.targetTx) {
    const std::optional<std::wstring> wide = WideFromAscii(*options.targetTx);
    // Band names cannot be judged here, as they depend on the location; ChooseTargetTx matches
    // them against the visible boxes.
    if (!wide || wide->empty()) {
      return L"--target-tx: expected band names separated by commas.";
    }
  }
  if (options.remoteCh) {
    const std::optional<std::wstring> wide = WideFromAscii(*options.remoteCh);
    if (!wide || (!IsDefault(*wide) && !ChannelsOf(*wide))) {
      return L"--remote-ch: expected default, or CH14, CH19 and CH24 separated by commas.";
    }
  }
  return std::nullopt;
}

bool ApplySetOptions(SettingForm& form, const SetOptions& options, FormMessages& messages) {
  if (const std::optional<std::wstring> error = SetOptionsSpellingError(options)) {
    return Refuse(messages, *error);
  }
  if (options.name) {
    form.SetName(*TypedName(*WideFromAscii(*options.name)));
  }
  if (options.ip && !TypeOctets(form, 0, *options.ip)) {
    return false;
  }
  if (options.mask && !TypeOctets(form, kFirstMaskOctet, *options.mask)) {
    return false;
  }
  const bool radioPlan = options.location || options.targetTx || options.remoteCh;
  // Options for the name, address and mask alone do not meet this refusal, even on a unit whose
  // radio setting is unknown.
  if (radioPlan && form.UnknownUnit()) {
    return Refuse(messages,
                  L"The unit did not report its radio setting (its Target TX reads \"Unknown\"); "
                  L"--location, --target-tx and --remote-ch cannot be set.");
  }
  if (options.location) {
    form.SelectLocation(*options.location);
  }
  if (options.targetTx && !ChooseTargetTx(form, *WideFromAscii(*options.targetTx), messages)) {
    return false;
  }
  if (options.remoteCh && !ChooseRemoteCh(form, *WideFromAscii(*options.remoteCh), messages)) {
    return false;
  }
  // Asked last, because the options count together: a new location given without bands or channels
  // is judged by what the form holds after it.
  if (!form.Controls().okEnabled) {
    return Refuse(messages,
                  L"The setting needs a location, at least one Target TX band and at least one "
                  L"Remote CH channel (--location, --target-tx, --remote-ch).");
  }
  return true;
}

}  // namespace kzd

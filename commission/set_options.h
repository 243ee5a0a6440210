// What `kzd01ctl set` does with its options: it checks their spelling before anything is sent,
// then, on the form loaded with the unit's current values, makes the same edits an operator
// would make in the setting dialog, so the form's rules and messages apply unchanged.
#pragma once

#include <optional>
#include <string>

#include "form_messages.h"
#include "setting_form.h"

namespace kzd {

struct SetOptions {
  std::optional<std::string> name{};
  std::optional<std::string> ip{};
  std::optional<std::string> mask{};
  std::optional<int> location{};  // 1 Japan, 2 North America, 3 Europe, 4 China
  std::optional<std::string> targetTx{};
  std::optional<std::string> remoteCh{};
};

// The locations --location takes, by the combo index they choose.
inline constexpr const char* kLocationOptionNames[] = {"japan", "north-america", "europe", "china"};

// Empty when every option is spelled as the dialog would accept it; otherwise why not.
std::optional<std::wstring> SetOptionsSpellingError(const SetOptions& options);

// Edits the loaded form as the options say: name and octets typed, the location picked, the
// Target TX boxes and the Remote CH boxes clicked until they show what was asked. Every
// refusal goes to `messages`; false when something was refused or OK would stay disabled.
bool ApplySetOptions(SettingForm& form, const SetOptions& options, FormMessages& messages);

}  // namespace kzd

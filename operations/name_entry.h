// The name edit of the setting form: which typed keys it takes, and the 16-character form in
// which a name is handed to the unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kzd {

inline constexpr std::size_t kNameLengthLimit = 16;
// What the form answers to a longer name, as the edit's data exchange words it.
inline constexpr const wchar_t* kNameTooLongMessage = L"Enter no more than 16 characters.";

// The character a key typed into the name edit becomes, or nullopt when the key is dropped.
// Capitals, digits, blank, ! # $ & ( ) + - = [ ] _ @ and the editing keys (backspace, tab,
// carriage return) pass; small letters become capitals.
std::optional<wchar_t> FilterNameKey(wchar_t key);

// A whole name as typing it would leave it in the edit (small letters turned into capitals),
// or nullopt when the edit would drop one of its characters or it is longer than the edit
// holds. Editing keys count as dropped: they are no part of a name.
std::optional<std::wstring> TypedName(std::wstring_view text);

// The name padded with blanks to 16 characters; a longer name is left as it is.
std::wstring PadName(std::wstring name);

}  // namespace kzd

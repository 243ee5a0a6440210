// Text from the wire on its way to a terminal. A unit's name is whatever bytes it sent; control
// characters among them must not reach the terminal raw, where they could move the cursor,
// rewrite earlier output or change the terminal's state.
#pragma once

#include <string>
#include <string_view>

namespace kzd {

// UTF-8 of `text` with C0 controls, DEL and C1 controls written as \xHH and the backslash
// doubled, so the escaped form cannot be mistaken for a character the unit sent.
std::string TerminalText(std::wstring_view text);

}  // namespace kzd

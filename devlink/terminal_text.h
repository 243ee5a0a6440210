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

// The same for text this PC hands over as bytes that ought to be UTF-8: a process's name, an
// adapter's name, a firewall rule, a path. Valid characters are treated as TerminalText treats
// them; a byte that is not part of a valid UTF-8 sequence is written \xHH. The result is always
// valid UTF-8, so it can go into JSON as it is.
std::string TerminalTextOfUtf8(std::string_view bytes);

}  // namespace kzd

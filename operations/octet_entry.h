// The eight octet edits of the setting form (IP address octets 0 to 3, subnet mask octets 4 to
// 7): how their text reads as a number, which keys they take, and the message an entry earns
// when it leaves the edit empty or out of range.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kzd {

inline constexpr int kOctetEditCount = 8;
inline constexpr int kFirstMaskOctet = 4;
// An octet edit holds at most three characters.
inline constexpr std::size_t kOctetTextLimit = 3;

// The text read as a decimal integer the way the edits are read: leading blanks, an optional
// sign, then digits up to the first other character; no digits read as 0. Values beyond the
// int range saturate.
int ReadDecimal(std::wstring_view text);

// The low 8 bits of each of four octet texts, first octet in bits 31-24.
std::uint32_t OctetsToAddress(const std::array<std::wstring, 4>& octets);

// The four octets of an address (host order) as "%d" texts.
void AddressToOctets(std::uint32_t address, std::array<std::wstring, 4>& octets);

// A key typed into an octet edit passes only when it is a digit or an editing key (backspace,
// tab, carriage return).
bool OctetKeyPasses(wchar_t key);

// The warning an octet entry earns when it is left (icon kind 48), or nullopt when it is valid.
// The typed text is inserted into the message as it stands.
std::optional<std::wstring> OctetEntryMessage(int octet, std::wstring_view text);

}  // namespace kzd

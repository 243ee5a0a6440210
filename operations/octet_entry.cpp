/*
 * Turns octet texts into numbers, addresses and warnings. ReadDecimal is the one way a text
 * becomes a number; OctetsToAddress packs four such numbers into a word, and OctetEntryMessage
 * compares one with the range kRules holds for its edit. Reading has no failure result, so a text
 * without digits counts as 0 and the range alone decides whether that is accepted.
 */
#include "octet_entry.h"

#include <array>
#include <climits>

namespace kzd {

namespace {

struct OctetRule {
  int low;
  int high;
  const wchar_t* emptyMessage;
  // The out-of-range message is prefix + typed text + suffix.
  const wchar_t* rangePrefix;
  const wchar_t* rangeSuffix;
};

constexpr OctetRule kFirstIpOctet{
    1, 223, L"IP Address MSByte Error\nPlease specify a value between 1 and 223.",
    L"IP Address MSByte Error\n",
    L" is not a valid entry. Please specify a value between 1 and 223."};
// Serves six of the eight edits. The empty prefix makes its range message start with the typed
// text.
constexpr OctetRule kMiddleOctet{
    0, 255, L"Please specify a value between 0 and 255.", L"",
    L" is not a valid entry. Please specify a value between 0 and 255."};
constexpr OctetRule kLastIpOctet{
    1, 254, L"IP Address LSByte Error\nPlease specify a value between 1 and 254.",
    L"IP Address LSByte Error\n",
    L" is not a valid entry. Please specify a value between 1 and 254."};

// The IP address's first and last octets carry their own ranges; the others and every mask
// octet take 0 to 255.
constexpr std::array<const OctetRule*, kOctetEditCount> kRules = {
    &kFirstIpOctet, &kMiddleOctet, &kMiddleOctet, &kLastIpOctet,
    &kMiddleOctet,  &kMiddleOctet, &kMiddleOctet, &kMiddleOctet};

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

int ReadDecimal(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamped after each digit to 2147483648, one past INT_MAX: a long run of digits cannot
    // overflow value, and "-2147483648" still comes out as INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      value = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) {
    value = -value;
  }
  if (value > INT_MAX) {
    return INT_MAX;
  }
  return static_cast<int>(value);
}

std::uint32_t OctetsToAddress(const std::array<std::wstring, 4>& octets) {
  std::uint32_t address = 0;
  for (const std::wstring& octet : octets) {
    // Excess bits are cut off, not refused: "300" gives 300 & 0xFF = 44, and "-1" gives 255.
    address = (address << 8) | (static_cast<std::uint32_t>(ReadDecimal(octet)) & 0xFF);
  }
  return address;
}

void AddressToOctets(std::uint32_t address, std::array<std::wstring, 4>& octets) {
  for (int i = 0; i < 4; ++i) {
    // The shifts are 24, 16, 8 and 0, so the top octet comes first.
    octets[i] = std::to_wstring((address >> (24 - 8 * i)) & 0xFF);
  }
}

bool OctetKeyPasses(wchar_t key) {
  return (key >= L'0' && key <= L'9') || key == L'\b' || key == L'\t' || key == L'\r';
}

std::optional<std::wstring> OctetEntryMessage(int octet, std::wstring_view text) {
  if (octet < 0 || octet >= kOctetEditCount) {
    return std::nullopt;
  }
  const OctetRule& rule = *kRules[octet];
  // Tested before reading, because an empty text would read as 0 and pass wherever 0 is in range.
  if (text.empty()) {
    return std::wstring(rule.emptyMessage);
  }
  const int value = ReadDecimal(text);
  if (value >= rule.low && value <= rule.high) {
    return std::nullopt;
  }
  std::wstring message = rule.rangePrefix;
  message += text;
  message += rule.rangeSuffix;
  return message;
}

}  // namespace kzd

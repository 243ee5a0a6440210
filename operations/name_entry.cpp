/*
 * Checks names one character at a time: TypedName runs a whole text through the keystroke filter
 * and builds the result from what it returns, while PadName fills a name up to the fixed width.
 */
#include "name_entry.h"

namespace kzd {

namespace {

constexpr std::wstring_view kNameSymbols = L" !#$&()+-=[]_@";

bool IsEditingKey(wchar_t key) {
  return key == L'\b' || key == L'\t' || key == L'\r';
}

}  // namespace

std::optional<wchar_t> FilterNameKey(wchar_t key) {
  if (key >= L'a' && key <= L'z') {
    return static_cast<wchar_t>(key - L'a' + L'A');
  }
  if ((key >= L'A' && key <= L'Z') || (key >= L'0' && key <= L'9') || IsEditingKey(key) ||
      kNameSymbols.find(key) != std::wstring_view::npos) {
    return key;
  }
  return std::nullopt;
}

std::optional<std::wstring> TypedName(std::wstring_view text) {
  if (text.size() > kNameLengthLimit) {
    return std::nullopt;
  }
  std::wstring name;
  for (const wchar_t key : text) {
    const std::optional<wchar_t> typed = FilterNameKey(key);
    // The filter lets editing keys through, so they need their own refusal here.
    if (!typed || IsEditingKey(key)) {
      return std::nullopt;
    }
    name += *typed;
  }
  return name;
}

std::wstring PadName(std::wstring name) {
  // Without this test the unsigned subtraction would wrap for longer names.
  if (name.size() < kNameLengthLimit) {
    name.append(kNameLengthLimit - name.size(), L' ');
  }
  return name;
}

}  // namespace kzd

// A unit and a message as reports and refusals name them, on one line and safe for a terminal.
#pragma once

#include <string>

#include "device_list.h"
#include "device_list_view.h"

namespace kzd {

// "00:00:5E:00:53:01 (STAGE LEFT)", the name as the list shows it.
std::string UnitText(const DeviceListView& list, const DeviceNode& unit);

// A message box's text on one line: its line breaks only wrapped it. Escaped as the table
// escapes unit text.
std::string MessageOnOneLine(const std::wstring& text);

}  // namespace kzd

// What a setting would change on one unit: each field of the list whose text differs, with
// the text the list shows now and the text it would show after the setting.
#pragma once

#include <string>
#include <vector>

#include "device_list.h"
#include "device_list_view.h"
#include "setting_values.h"

namespace kzd {

struct FieldChange {
  std::string field;   // the list's heading: "Name", "IP Address" …
  std::string before;  // texts escaped as the table escapes them
  std::string after;
};

// Empty when the unit already holds every value: then the setting would write what the unit
// has and is not needed. The radio codes count besides their texts, so a change that leaves a
// text as it was (a Custom flag) still shows, under "Remote CH" or "Target TX".
std::vector<FieldChange> UnitChanges(const DeviceListView& list, const DeviceNode& unit,
                                     const SettingValues& values);

}  // namespace kzd

// The texts the device list shows for a unit: its MAC address, its addresses, and the four
// cells that come from its device information.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device_list.h"
#include "wire_format.h"

namespace kzd {

// Location, Target TX, Remote CH and Version cells (columns 5 to 8) of a unit whose device
// information has arrived: "Unknown"/"Old" for a refusal, else by the firmware's form.
std::array<std::wstring, 4> DeviceInfoCells(const DeviceNode& node);

}  // namespace kzd

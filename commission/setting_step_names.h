// What the operator is told the setting sequence was doing when it was stopped: its steps
// named after the settings they write or read back, a write and the wait for its
// acknowledgement under one name.
#pragma once

#include <string>

namespace kzd {

// "Subnetmask write", "IP Address settle" and so on; "step <id>" for an id the sequence does
// not have.
std::string SettingStepName(int step);

}  // namespace kzd

// The values the setting form hands to the setting sequence, all final when it starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kzd {

struct SettingValues {
  // Exactly 16 characters, padded with blanks by the form.
  std::wstring newName;
  // Host order.
  std::uint32_t newIp = 0;
  // The four octets as typed, first octet first.
  std::array<std::wstring, 4> ipOctetText;
  // Host order; one of the contiguous masks.
  std::uint32_t newMask = 0;
  std::array<std::wstring, 4> maskOctetText;
  std::uint8_t bandCode = 0;
  // Bits 0-2 CH14, CH19, CH24; 0x80 marks Custom. Written and compared as the whole byte.
  std::uint8_t remoteCh = 0;
  // The value kCommandCustomCh carries: 1 Custom, 0 not.
  std::uint8_t customCh = 0;
  // 1 Japan, 2 North America, 3 Europe, 4 China; 0 for a unit that refused its device info.
  std::uint8_t location = 0;
  std::uint8_t targetTx = 0;
  // The unit's row in the device list.
  int selectedItem = -1;
};

}  // namespace kzd

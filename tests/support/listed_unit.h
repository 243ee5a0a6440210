// One unit as a search leaves it behind: a record in the link's device list and a row of the
// in-memory list view, with the cell texts the setting form reads. For form and command line
// tests that start where the operator opens the setting dialog.
#pragma once

#include <cstdint>
#include <span>

#include "memory_device_list_view.h"
#include "unit_link.h"

namespace kzd::test {

struct ListedUnit {
  const wchar_t* name = L"KZD-01 A";
  const wchar_t* ip = L"10.1.2.3";
  const wchar_t* mask = L"255.255.255.0";
  const wchar_t* location = L"Japan";
  const wchar_t* targetTxCell = L"WL";
  const wchar_t* remoteChCell = L"";
  bool newFirmware = true;
  std::uint8_t bandCode = 0;
  std::uint8_t targetTx = 0;
  std::uint8_t remoteCh = 0;
  std::uint8_t customCh = 0;
};

// The record's MAC address and IP address (network order), whatever the cells say.
inline constexpr std::uint8_t kListedUnitMac[kMacSize] = {0x02, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
inline constexpr std::uint32_t kListedUnitIpHostOrder = 0x0A010203;

// Empties both lists, then lists the unit as row 0 and selects it.
void ListOnly(const ListedUnit& unit, UnitLink& comm, MemoryDeviceListView& view);

// Lists the unit below those listed, with this MAC and IP address (host order) in its record;
// its cells are the unit's texts, the MAC cell as a search writes it.
void AppendListed(const ListedUnit& unit, std::span<const std::uint8_t, kMacSize> mac,
                  std::uint32_t ipHostOrder, UnitLink& comm, MemoryDeviceListView& view);

// Points the link at the unit with this MAC and IP address (network order) through
// AddressUnit, keeping the link's PC side.
void AddressTarget(UnitLink& comm, std::span<const std::uint8_t, kMacSize> mac,
                   std::uint32_t ipNetOrder);

}  // namespace kzd::test

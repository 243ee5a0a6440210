#include "listed_unit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kzd::test {

void ListOnly(const ListedUnit& unit, UnitLink& comm, MemoryDeviceListView& view) {
  comm.Devices().RemoveAll();
  view.DeleteAllRows();
  DeviceNode record;
  std::copy(std::begin(kListedUnitMac), std::end(kListedUnitMac), record.unitMac);
  record.ipAddress = htonl(kListedUnitIpHostOrder);
  record.bandCode = unit.bandCode;
  record.targetTx = unit.targetTx;
  record.remoteCh = unit.remoteCh;
  record.customCh = unit.customCh;
  // The PC side a search records with every unit it lists.
  std::copy(comm.PcMac().begin(), comm.PcMac().end(), record.pcMac);
  std::snprintf(record.pcAddress, sizeof record.pcAddress, "%s", comm.PcAddress());
  std::snprintf(record.pcBroadcast, sizeof record.pcBroadcast, "%s", comm.PcBroadcast());
  comm.Devices().Append(record);
  comm.Devices().Tail()->newFirmware = unit.newFirmware;
  view.InsertRow(0);
  view.SetCellText(0, kColumnName, unit.name);
  view.SetCellText(0, kColumnMac, L"00:1B:2C:3D:4E:5F");
  view.SetCellText(0, kColumnIp, unit.ip);
  view.SetCellText(0, kColumnMask, unit.mask);
  view.SetCellText(0, kColumnLocation, unit.location);
  view.SetCellText(0, kColumnTargetTx, unit.targetTxCell);
  view.Select(0);
}

void AddressTarget(UnitLink& comm, std::span<const std::uint8_t, kMacSize> mac,
                   std::uint32_t ipNetOrder) {
  DeviceNode unit;
  std::copy(mac.begin(), mac.end(), unit.unitMac);
  unit.ipAddress = ipNetOrder;
  std::copy(comm.PcMac().begin(), comm.PcMac().end(), unit.pcMac);
  std::snprintf(unit.pcAddress, sizeof unit.pcAddress, "%s", comm.PcAddress());
  std::snprintf(unit.pcBroadcast, sizeof unit.pcBroadcast, "%s", comm.PcBroadcast());
  comm.AddressUnit(unit);
}

}  // namespace kzd::test

#include "listed_unit.h"

#include <arpa/inet.h>

#include <algorithm>

namespace kzd::test {

void ListOnly(const ListedUnit& unit, UnitLink& comm, MemoryDeviceListView& view) {
  comm.deviceList.RemoveAll();
  view.DeleteAllRows();
  DeviceNode record;
  std::copy(std::begin(kListedUnitMac), std::end(kListedUnitMac), record.unitMac);
  record.ipAddress = htonl(kListedUnitIpHostOrder);
  record.bandCode = unit.bandCode;
  record.targetTx = unit.targetTx;
  record.remoteCh = unit.remoteCh;
  record.customCh = unit.customCh;
  comm.deviceList.Append(record);
  comm.deviceList.Tail()->newFirmware = unit.newFirmware;
  view.InsertRow(0);
  view.SetCellText(0, kColumnName, unit.name);
  view.SetCellText(0, kColumnMac, L"00:1B:2C:3D:4E:5F");
  view.SetCellText(0, kColumnIp, unit.ip);
  view.SetCellText(0, kColumnMask, unit.mask);
  view.SetCellText(0, kColumnLocation, unit.location);
  view.SetCellText(0, kColumnTargetTx, unit.targetTxCell);
  view.Select(0);
}

}  // namespace kzd::test

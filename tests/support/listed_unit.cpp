/*
 * Writes each unit twice, as a record in the link's device list and as a row of cells in the view,
 * tied together by the record's number. The link's PC addresses are copied into the records, so
 * they must be set beforehand. AddressTarget builds the same kind of record but hands it straight
 * to the link, listing nothing.
 */
#include "listed_unit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "address_text.h"

namespace kzd::test {

void ListOnly(const ListedUnit& unit, UnitLink& comm, MemoryDeviceListView& view) {
  comm.Devices().RemoveAll();
  view.DeleteAllRows();
  AppendListed(unit, kListedUnitMac, kListedUnitIpHostOrder, comm, view);
  view.Select(0);
}

void AppendListed(const ListedUnit& unit, std::span<const std::uint8_t, kMacSize> mac,
                  std::uint32_t ipHostOrder, UnitLink& comm, MemoryDeviceListView& view) {
  DeviceNode record;
  std::copy(mac.begin(), mac.end(), record.unitMac);
  // 0x0A010203 is stored as the bytes 10, 1, 2, 3, independent of the text in `unit.ip`.
  record.ipAddress = htonl(ipHostOrder);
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
  // The record's number serves as the row index, so list and view must stay in step.
  const int row = comm.Devices().Tail()->number;
  const std::string macText = MacText(mac);
  view.InsertRow(row);
  view.SetCellText(row, kColumnName, unit.name);
  view.SetCellText(row, kColumnMac, std::wstring(macText.begin(), macText.end()));
  view.SetCellText(row, kColumnIp, unit.ip);
  view.SetCellText(row, kColumnMask, unit.mask);
  view.SetCellText(row, kColumnLocation, unit.location);
  // The cell text is separate from the record's `targetTx` code, so a test can make them differ.
  view.SetCellText(row, kColumnTargetTx, unit.targetTxCell);
  view.SetCellText(row, kColumnRemoteCh, unit.remoteChCell);
}

void AddressTarget(UnitLink& comm, std::span<const std::uint8_t, kMacSize> mac,
                   std::uint32_t ipNetOrder) {
  DeviceNode unit;
  std::copy(mac.begin(), mac.end(), unit.unitMac);
  // Already in network order, unlike AppendListed's address, so it is not converted.
  unit.ipAddress = ipNetOrder;
  std::copy(comm.PcMac().begin(), comm.PcMac().end(), unit.pcMac);
  std::snprintf(unit.pcAddress, sizeof unit.pcAddress, "%s", comm.PcAddress());
  std::snprintf(unit.pcBroadcast, sizeof unit.pcBroadcast, "%s", comm.PcBroadcast());
  comm.AddressUnit(unit);
}

}  // namespace kzd::test

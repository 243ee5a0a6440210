/*
 * Checks which fields UnitChanges reports for one listed unit, and with which texts. Listed builds
 * a unit, its row and the values that leave both as they are; a test copies those values, edits
 * the copy and compares the reported changes. A field therefore shows up only because of the edit,
 * as long as the record, the row texts and the values in Listed agree with each other.
 */
#include "unit_changes.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>

#include "memory_device_list_view.h"
#include "value_names.h"

namespace kzd {
namespace {

// A listed unit whose row shows its record's codes, and the values that write it unchanged.
// The radio cells are the texts the list shows for those codes, written out: Europe with
// Target TX flags 0x09 is CE3338 and CE6267; Remote CH 0x81 is CH14 (bit 7 is no channel);
// older firmware's band code 105 is WM in Japan.
struct Listed {
  DeviceList units;
  MemoryDeviceListView list;
  SettingValues same;

  // The two flags choose the codes, the row texts and the values together. A code changed here
  // needs its row text changed too, or cases that edit nothing would report a change.
  Listed(bool newFirmware, bool infoUnsupported) {
    DeviceNode record;
    record.ipAddress = inet_addr("10.0.0.5");
    record.subnetMask = inet_addr("255.255.255.0");
    record.infoUnsupported = infoUnsupported ? 1 : 0;
    record.location = newFirmware ? kLocationEurope : 0;
    record.targetTx = newFirmware ? 0x09 : 0x02;
    record.bandCode = newFirmware ? 0 : 105;
    record.remoteCh = 0x81;
    record.customCh = 1;
    units.Append(record);
    // The codes for the values are read from the node in the list, the one UnitChanges is given,
    // and not from the local record.
    DeviceNode& node = *units.head;
    node.newFirmware = newFirmware;
    // A unit without radio information shows "Unknown" in its three radio cells, whatever codes
    // its record holds.
    const auto radio = [&](const wchar_t* text) { return infoUnsupported ? L"Unknown" : text; };
    // UnitChanges looks its texts up by the unit's number, so the row has to be the one that
    // number names, here 0.
    list.InsertRow(0);
    list.SetCellText(0, kColumnName, L"HALL 1");
    list.SetCellText(0, kColumnIp, L"10.0.0.5");
    list.SetCellText(0, kColumnMask, L"255.255.255.0");
    list.SetCellText(0, kColumnLocation, radio(newFirmware ? L"Europe" : L"Japan"));
    list.SetCellText(0, kColumnTargetTx, radio(newFirmware ? L"CE3338,CE6267" : L"WM"));
    list.SetCellText(0, kColumnRemoteCh, radio(L"CH14"));
    same.newName = L"HALL 1          ";
    same.newIp = 0x0A000005;
    same.newMask = 0xFFFFFF00;
    same.location = node.location;
    same.targetTx = node.targetTx;
    same.bandCode = node.bandCode;
    same.remoteCh = node.remoteCh;
    same.customCh = node.customCh;
  }
};

struct ChangeCase {
  const char* title;
  bool newFirmware;
  bool infoUnsupported;
  // Applied to a copy of the unit's own values, so a case states only what differs.
  std::function<void(SettingValues&)> edit;
  std::vector<std::string> fields;  // the fields reported, in order
};

TEST(UnitChangesTest, ReportsTheFieldsAValueChangesAndNothingElse) {
  const ChangeCase cases[] = {
      {"the unit's own values", true, false, [](SettingValues&) {}, {}},
      {"older firmware, its own values", false, false, [](SettingValues&) {}, {}},
      {"a name without its padding",
       true,
       false,
       [](SettingValues& v) { v.newName = L"HALL 1"; },
       {}},
      {"name and address",
       true,
       false,
       [](SettingValues& v) {
         v.newName = L"HALL 2";
         // inet_addr gives network order and newIp is in host order, hence ntohl: the value
         // becomes 0x0A000006.
         v.newIp = ntohl(inet_addr("10.0.0.6"));
       },
       {"Name", "IP Address"}},
      {"mask", true, false, [](SettingValues& v) { v.newMask = 0xFFFF0000u; }, {"Subnet Mask"}},
      {"newer firmware: a Target TX flag",
       true,
       false,
       [](SettingValues& v) { v.targetTx = 0x01; },
       {"Target TX"}},
      {"newer firmware: the band code alone is not written",
       true,
       false,
       [](SettingValues& v) { v.bandCode = 44; },
       {}},
      {"older firmware: the band code",
       false,
       false,
       [](SettingValues& v) { v.bandCode = 101; },
       {"Target TX"}},
      {"the Custom flag alone",
       true,
       false,
       [](SettingValues& v) { v.customCh = 0; },
       {"Remote CH"}},
      {"a unit without radio information keeps its radio plan",
       true,
       true,
       [](SettingValues& v) {
         // Both edits differ from the record, yet no field is expected: UnitChanges returns before
         // the radio fields when infoUnsupported is set.
         v.location = kLocationJapan;
         v.remoteCh = 0x02;
       },
       {}},
  };
  for (const ChangeCase& c : cases) {
    Listed listed(c.newFirmware, c.infoUnsupported);
    SettingValues values = listed.same;
    c.edit(values);
    std::vector<std::string> fields;
    for (const FieldChange& change : UnitChanges(listed.list, *listed.units.head, values)) {
      fields.push_back(change.field);
    }
    // Comparing whole vectors checks the order and the absence of extra fields as well; an empty
    // list means no change was reported.
    EXPECT_EQ(fields, c.fields) << c.title;
  }
}

TEST(UnitChangesTest, ShowsTheTextsBeforeAndAfter) {
  Listed listed(true, false);
  SettingValues values = listed.same;
  values.newIp = ntohl(inet_addr("10.0.0.50"));
  // Only the address and the location are edited. Target TX is reported as a third change although
  // its flags stay 0x09, because the location decides how they are worded and a differing text is
  // enough.
  values.location = kLocationJapan;
  const std::vector<FieldChange> changes = UnitChanges(listed.list, *listed.units.head, values);
  // Stops the test on a wrong count, since the lines below index the vector.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].before, "10.0.0.5");
  EXPECT_EQ(changes[0].after, "10.0.0.50");
  EXPECT_EQ(changes[1].field, "Location");
  EXPECT_EQ(changes[1].before, "Europe");
  EXPECT_EQ(changes[1].after, "Japan");
  EXPECT_EQ(changes[2].field, "Target TX");
  EXPECT_EQ(changes[2].before, "CE3338,CE6267");
  // The same flags in Japan: bits 0 and 3 there are WL and JAB/JB.
  EXPECT_EQ(changes[2].after, "WL,JAB/JB");
}

}  // namespace
}  // namespace kzd

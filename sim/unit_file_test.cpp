// The JSON unit file, the state dump and generated units.
#include "unit_file.h"

#include <gtest/gtest.h>

#include <set>

#include "frame_text.h"
#include "unit_generator.h"
#include "value_names.h"

namespace kzd::sim {
namespace {

constexpr const char* kFullUnit = R"({
  "seed": 42,
  "units": [
    {
      "mac": "02:00:00:01:02:03", "name": "B\u00fchne Links", "ip": "198.51.100.10",
      "mask": "255.255.255.0", "version": "1.22", "location": 2, "targetTx": 5,
      "bandCode": 23, "remoteCh": 133, "customCh": 1, "powerSource": "poe",
      "faults": {
        "refuseDeviceInfo": true, "refuseCustomChWrite": true,
        "failSelfTest": {"test": "rm-module", "code": 12}, "dropShare": 0.25,
        "corruptChecksum": true, "foreignFramesFirst": 3, "replyDelayMs": 40,
        "ignoreIpWrite": true, "ignoreMaskWrite": true,
        "refuse": ["CMD_NAME", "CMD_IP_ADDRESS read"], "faultCommands": ["CMD_TEST_EEPROM"]
      }
    },
    {"mac": "02:00:00:01:02:04", "ip": "10.201.0.11"}
  ]
})";

// Expected values are written out by hand instead of being taken from a dump, so a mistake shared
// by parser and writer can't hide here.
TEST(UnitFile, ReadsEveryFieldAndFault) {
  UnitFile file;
  std::string error;
  ASSERT_TRUE(ParseUnitFile(kFullUnit, file, error)) << error;
  EXPECT_EQ(file.seed, 42u);
  ASSERT_EQ(file.units.size(), 2u);
  const auto& [state, faults] = file.units[0];
  EXPECT_EQ(MacText(state.mac), "02:00:00:01:02:03");
  // The name travels in Windows-1252: u-umlaut is the single byte 0xFC.
  EXPECT_EQ(std::string(state.name.begin(), state.name.begin() + 11), "B\xFChne Links");
  // The name has 11 characters, so the byte after it must be padding.
  EXPECT_EQ(state.name[11], 0);
  EXPECT_EQ(state.ip, 0xC633640Au);
  EXPECT_EQ(state.mask, 0xFFFFFF00u);
  EXPECT_EQ(std::string(state.version.begin(), state.version.end()), "1.22");
  EXPECT_EQ(state.location, 2);
  EXPECT_EQ(state.targetTx, 5);
  EXPECT_EQ(state.bandCode, 23);
  EXPECT_EQ(state.remoteCh, 133);
  EXPECT_EQ(state.customCh, 1);
  EXPECT_EQ(state.powerSource, kPowerSourcePoe);
  EXPECT_TRUE(faults.refuseDeviceInfo);
  EXPECT_TRUE(faults.refuseCustomChWrite);
  ASSERT_TRUE(faults.failSelfTest.has_value());
  // The file names the test in words; the parser turns "rm-module" into the command code the unit
  // compares requests with.
  EXPECT_EQ(faults.failSelfTest->command, kCommandRmModuleTest);
  EXPECT_EQ(faults.failSelfTest->code, 12);
  EXPECT_DOUBLE_EQ(faults.dropShare, 0.25);
  EXPECT_TRUE(faults.corruptChecksum);
  EXPECT_EQ(faults.foreignFramesFirst, 3);
  EXPECT_EQ(faults.replyDelayMs, 40);
  EXPECT_TRUE(faults.ignoreIpWrite);
  // An entry without a direction refuses both reads and writes, so CMD_NAME is in both sets.
  // "CMD_IP_ADDRESS read" goes into the read set alone.
  EXPECT_EQ(faults.refuseReads, (std::set<std::uint8_t>{kCommandName, kCommandIpAddress}));
  EXPECT_EQ(faults.refuseWrites, (std::set<std::uint8_t>{kCommandName}));
  EXPECT_EQ(faults.faultCommands, (std::set<std::uint8_t>{kCommandEepromTest}));

  // A unit given only its MAC and address gets a complete, plausible setting.
  const UnitState& plain = file.units[1].first;
  // A default UnitState has mask 0 and targetTx 0, so the values expected here must come from the
  // parser.
  EXPECT_EQ(plain.mask, 0xFFFFFF00u);
  EXPECT_TRUE(IsNewFirmware(plain.version));
  EXPECT_EQ(plain.location, kLocationJapan);
  EXPECT_NE(plain.targetTx, 0);
  EXPECT_FALSE(file.units[1].second.failSelfTest.has_value());
}

// Follows the units through the whole loop: parse, play in a UnitSet, change by requests, dump,
// parse again. The second parse is compared with the set's units, which hold the changes, and not
// with the first parse.
TEST(UnitFile, ADumpReadsBackAsTheSameUnits) {
  UnitFile file;
  std::string error;
  ASSERT_TRUE(ParseUnitFile(kFullUnit, file, error)) << error;
  // The set gets a copy of file.units, so the MACs in file stay usable as receivers below.
  UnitSet units(file.units, file.seed);
  // Give the dump request counts and a changed name to carry.
  const Mac pc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // A name write carries the full 16 bytes: three letters and 13 spaces.
  const std::vector<std::uint8_t> name = {'N', 'e', 'w', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // The outcome is dropped because only the state the request leaves behind matters. Addressing
  // unit 1 by its own MAC keeps unit 0 out of it.
  units.Handle(EncodeFrame(pc, file.units[1].first.mac, kKindWrite, kCommandName, name));
  units.Handle(EncodeFrame(pc, file.units[1].first.mac, kKindWrite, kCommandLedBlink,
                           std::vector<std::uint8_t>{0xFF}));
  // Requests with codes the protocol lacks are counted too, and must read back.
  for (const std::uint8_t unknown : {0, 200}) {
    units.Handle(EncodeFrame(pc, file.units[1].first.mac, kKindRead, unknown, {}));
  }

  UnitFile again;
  ASSERT_TRUE(ParseUnitFile(DumpUnits(units, file.seed), again, error)) << error;
  EXPECT_EQ(again.seed, 42u);
  ASSERT_EQ(again.units.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Taken from the set after the requests, so the new name and the counts are part of the
    // comparison.
    const UnitState& before = units.Unit(i).State();
    const UnitState& after = again.units[i].first;
    EXPECT_EQ(after.mac, before.mac);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.ip, before.ip);
    EXPECT_EQ(after.mask, before.mask);
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.location, before.location);
    EXPECT_EQ(after.targetTx, before.targetTx);
    EXPECT_EQ(after.bandCode, before.bandCode);
    EXPECT_EQ(after.remoteCh, before.remoteCh);
    EXPECT_EQ(after.customCh, before.customCh);
    EXPECT_EQ(after.powerSource, before.powerSource);
    EXPECT_EQ(after.ledBlinks, before.ledBlinks);
    EXPECT_EQ(after.requestCounts, before.requestCounts);
  }
  // The comparisons above would also hold if no request had been counted, so the exact numbers are
  // pinned: one name write, one blink and one read each of codes 0 and 200.
  EXPECT_EQ(again.units[1].first.requestCounts.at(kCommandName), 1u);
  EXPECT_EQ(again.units[1].first.ledBlinks, 1u);
  EXPECT_EQ(again.units[1].first.requestCounts.at(0), 1u);
  EXPECT_EQ(again.units[1].first.requestCounts.at(200), 1u);
  // Faults are checked against the literals of kFullUnit, which shows that the dump spells them in
  // a form the parser accepts.
  const UnitFaults& faults = again.units[0].second;
  EXPECT_TRUE(faults.refuseDeviceInfo && faults.refuseCustomChWrite && faults.corruptChecksum &&
              faults.ignoreIpWrite && faults.ignoreMaskWrite);
  EXPECT_EQ(faults.refuseReads, (std::set<std::uint8_t>{kCommandName, kCommandIpAddress}));
  EXPECT_EQ(faults.refuseWrites, (std::set<std::uint8_t>{kCommandName}));
  EXPECT_EQ(faults.faultCommands, (std::set<std::uint8_t>{kCommandEepromTest}));
  EXPECT_EQ(faults.failSelfTest->code, 12);
  EXPECT_EQ(faults.foreignFramesFirst, 3);
  EXPECT_DOUBLE_EQ(faults.dropShare, 0.25);
}

// A name with a 0 byte inside reads back whole, not cut at the 0.
TEST(UnitFile, ANameWithAZeroByteInsideReadsBackWhole) {
  // The input is a bare array of units, a form the parser takes as well as the object with "units"
  // and "seed".
  UnitFile file;
  std::string error;
  ASSERT_TRUE(ParseUnitFile(R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1",
                                 "name": "A\u0000B \u00e9"}])",
                            file, error))
      << error;
  // The 11 bytes not listed are 0, so the dump has to tell the 0 after 'A', which belongs to the
  // name, from the padding after 0xE9.
  const std::array<std::uint8_t, kNameSize> name = {'A', 0, 'B', ' ', 0xE9};
  EXPECT_EQ(file.units[0].first.name, name);
  UnitFile again;
  ASSERT_TRUE(ParseUnitFile(DumpUnits(UnitSet(file.units, 1), 1), again, error)) << error;
  ASSERT_EQ(again.units.size(), 1u);
  EXPECT_EQ(again.units[0].first.name, name);
}

// Refusals and fault scopes may name codes the protocol lacks, 0 among them.
TEST(UnitFile, FaultsOnCodesTheProtocolLacksReadBack) {
  UnitFile file;
  std::string error;
  ASSERT_TRUE(ParseUnitFile(R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "faults":
      {"refuse": ["CMD_0 read", "CMD_200"], "faultCommands": ["CMD_0"]}}])",
                            file, error))
      << error;
  // Both entries refuse reads: "CMD_0 read" by its direction, "CMD_200" because it names none.
  EXPECT_EQ(file.units[0].second.refuseReads, (std::set<std::uint8_t>{0, 200}));
  UnitFile again;
  ASSERT_TRUE(ParseUnitFile(DumpUnits(UnitSet(file.units, 1), 1), again, error)) << error;
  ASSERT_EQ(again.units.size(), 1u);
  // Compares the whole record, so refuseWrites and faultCommands count too. Code 0 must survive in
  // faultCommands, since an empty set there means every command.
  EXPECT_EQ(again.units[0].second, file.units[0].second);
}

// Pairs of input and a piece of the message it must give. Apart from the rule under test a unit
// has a valid MAC and address, so that no other error comes first. Units are numbered from 1, and
// a repeated MAC is reported at the later unit.
TEST(UnitFile, ErrorsNameTheUnitAndField) {
  const std::pair<const char*, const char*> cases[] = {
      {"not json", "unit file:"},
      {R"({"units": 3})", "must be an array"},
      {R"({"unit": []})", "unknown field \"unit\""},
      {R"([{"ip": "10.0.0.1"}])", "unit 1: needs \"mac\""},
      {R"([{"mac": "02:00:00:01:02", "ip": "10.0.0.1"}])", "unit 1.mac"},
      {R"([{"mac": "FF:FF:FF:FF:FF:FF", "ip": "10.0.0.1"}])", "cannot have this MAC"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.256"}])", "unit 1.ip"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": " 10.0.0.1"}])", "unit 1.ip"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "colour": 1}])", "unknown field"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "version": "1.2"}])", "version"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "version": "1\u00002"}])", "version"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "location": 256}])", "0 to 255"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "name": "ABCDEFGHIJKLMNOPQ"}])",
       "longer than 16"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "powerSource": "dc"}])", "powerSource"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "faults": {"dropShare": 2}}])",
       "dropShare"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1",
            "faults": {"failSelfTest": {"test": "ram", "code": 1}}}])",
       "failSelfTest.test"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1", "faults": {"refuse": ["CMD_FOO"]}}])",
       "faults.refuse: unknown command \"CMD_FOO\""},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1",
            "faults": {"refuse": ["CMD_NAME now"]}}])",
       "must end in read or write"},
      {R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1"},
           {"mac": "02:00:00:01:02:03", "ip": "10.0.0.2"}])",
       "unit 2.mac: 02:00:00:01:02:03 is already used"},
  };
  // A fresh file and error for each case keep an earlier message from satisfying a later one.
  for (const auto& [text, expected] : cases) {
    UnitFile file;
    std::string error;
    EXPECT_FALSE(ParseUnitFile(text, file, error)) << text;
    EXPECT_NE(error.find(expected), std::string::npos) << text << " gave: " << error;
  }
}

// Collects each property in a set: the set's size then proves either that no two units share a
// value or that every variant occurs.
TEST(UnitGenerator, UnitsAreDistinctAndVaried) {
  const UnitList units = GenerateUnits(254, 0x0AC900FEu, 0xFFFFFE00u);  // from 10.201.0.254
  ASSERT_EQ(units.size(), 254u);
  std::set<Mac> macs;
  std::set<std::array<std::uint8_t, kNameSize>> names;
  std::set<std::uint32_t> addresses;
  std::set<std::uint8_t> locations;
  std::set<bool> firmware;
  std::set<std::uint8_t> power;
  for (const auto& [state, faults] : units) {
    macs.insert(state.mac);
    names.insert(state.name);
    addresses.insert(state.ip);
    EXPECT_NE(state.ip & 0xFF, 0u);
    EXPECT_NE(state.ip & 0xFF, 0xFFu);
    EXPECT_EQ(state.mask, 0xFFFFFE00u);
    // The low three bits hold a value from 1 to 7, and bit 7 must be set exactly when customCh is
    // 1.
    EXPECT_NE(state.remoteCh & 0x07, 0);
    EXPECT_EQ((state.remoteCh & 0x80) != 0, state.customCh == 1);
    firmware.insert(IsNewFirmware(state.version));
    power.insert(state.powerSource);
    // Location and Target TX are set for newer firmware only; older units are described by their
    // band code, so each kind gets its own checks.
    if (IsNewFirmware(state.version)) {
      locations.insert(state.location);
      // Every set Target TX bit names a band of the unit's location.
      EXPECT_NE(state.targetTx, 0);
      for (unsigned bit = 0; bit < 8; ++bit) {
        if ((state.targetTx >> bit) & 1) {
          EXPECT_FALSE(TargetTxBandName(state.location, bit).empty());
        }
      }
    } else {
      // BandName answers "Undefined" for a code it doesn't know, so this catches a band code
      // missing from the name table.
      EXPECT_NE(BandName(state.bandCode), L"Undefined");
    }
    EXPECT_FALSE(faults.refuseDeviceInfo);
  }
  EXPECT_EQ(macs.size(), 254u);
  EXPECT_EQ(names.size(), 254u);
  EXPECT_EQ(addresses.size(), 254u);
  // Filled by newer units alone, so all four locations must turn up among them.
  EXPECT_EQ(locations.size(), 4u);
  EXPECT_EQ(firmware.size(), 2u);
  EXPECT_EQ(power.size(), 2u);

  // Unit 200 generated on its own, as one process of a LAN plays it, is the set's 200th.
  const UnitList one = GenerateUnits(1, 0x0A000001u, 0xFFFFFE00u, 200);
  // The default firstNumber is 1, which puts unit 200 at index 199. The address is left out of the
  // comparison because it follows firstIp and not the unit number.
  EXPECT_EQ(one[0].first.mac, units[199].first.mac);
  EXPECT_EQ(one[0].first.name, units[199].first.name);
  EXPECT_EQ(one[0].first.version, units[199].first.version);
  EXPECT_EQ(one[0].first.targetTx, units[199].first.targetTx);
}

// The line gives command, kind, sender, receiver, the data length as N and the data in hex. Input
// too short for a frame still gets a text, so any datagram can be logged.
TEST(FrameText, DescribesARequestForTheLog) {
  const Mac pc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<std::uint8_t> frame =
      EncodeFrame(pc, kEveryUnitMac, kKindRead, kCommandSearch, std::vector<std::uint8_t>{0xFF});
  EXPECT_EQ(DescribeFrame(frame),
            "CMD_SEARCH read 02:11:22:33:44:55 -> FF:FF:FF:FF:FF:FF N=1 data FF");
  EXPECT_EQ(DescribeFrame(std::vector<std::uint8_t>(5)), "5 bytes, no frame");
  // A code without a name is written as CMD_ and its number, the spelling the fault lists of a
  // unit file use for such codes.
  EXPECT_EQ(CommandName(99), "CMD_99");
}

}  // namespace
}  // namespace kzd::sim

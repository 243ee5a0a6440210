// Request handling of simulated units, driven with the frames a tool sends.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "sim_unit.h"
#include "unit_generator.h"
#include "unit_set.h"

namespace kzd::sim {
namespace {

// The first octet 0x02 marks a MAC as locally administered, so these cannot be the address of
// bought hardware. kUnitA and kUnitB differ in the last octet alone, which makes the set tests
// depend on a comparison of the whole address.
const Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const Mac kUnitA = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};
const Mac kUnitB = {0x02, 0x00, 0x00, 0x01, 0x02, 0x04};
const Mac kEvery = kEveryUnitMac;

// The values here are the ones the read tests expect back and the ones the refusal tests compare
// with afterwards. Changing one means changing those tables too.
UnitState NewUnit(const Mac& mac) {
  UnitState state;
  state.mac = mac;
  const char name[] = "Stage Left";
  // The minus 1 leaves out the terminating 0 of the literal, so 10 bytes are copied. The other 6
  // of the 16 name bytes keep their initial value, which the search test expects to be 0.
  std::copy(name, name + sizeof name - 1, state.name.begin());
  state.ip = 0x0AC90014;    // 10.201.0.20
  state.mask = 0xFFFFFF00;  // 255.255.255.0
  state.version = {'1', '.', '2', '5'};
  state.location = 3;
  state.targetTx = 0x0A;
  state.bandCode = 40;
  state.remoteCh = 0x06;
  state.customCh = 0;
  state.powerSource = kPowerSourcePoe;
  return state;
}

// The sender is kPc throughout, which is why the tests can demand that a genuine reply is
// addressed to kPc. Without a data argument the request carries one filler byte, so its N is 1.
std::vector<std::uint8_t> Request(const Mac& receiver, std::uint8_t kind, std::uint8_t command,
                                  std::vector<std::uint8_t> data = {kRequestFiller}) {
  return EncodeFrame(kPc, receiver, kind, command, data);
}

struct Reply {
  Mac sender{};
  Mac receiver{};
  std::uint8_t kind = 0;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data;
  bool checksumOk = false;
};

// The checks are EXPECT and not ASSERT because this function returns a value, and gtest's ASSERT
// macros work only in functions returning void. Callers must therefore hand in a whole frame, as
// the fields are read in any case.
Reply Decode(const std::vector<std::uint8_t>& bytes) {
  Reply reply;
  EXPECT_GE(bytes.size(), kHeaderSize + kChecksumSize);
  std::copy_n(bytes.begin() + kOffsetSenderMac, kMacSize, reply.sender.begin());
  std::copy_n(bytes.begin() + kOffsetReceiverMac, kMacSize, reply.receiver.begin());
  reply.kind = bytes[kOffsetKind];
  reply.command = bytes[kOffsetCommand];
  // N is 16 bits with the high byte first: the bytes 0x00 0x18 give 24, the data length of a
  // search reply.
  const std::size_t n = (static_cast<std::size_t>(bytes[kOffsetLength]) << 8) | bytes[17];
  // The size must match exactly, so a reply with padding after its checksum fails here as well as
  // a short one.
  EXPECT_EQ(bytes.size(), kHeaderSize + n + kChecksumSize);
  EXPECT_EQ(bytes[kOffsetLead], kLeadByte);
  reply.data.assign(bytes.begin() + kOffsetData, bytes.begin() + kOffsetData + n);
  // The length passed is that of header and data only; the stored checksum lies directly behind
  // them.
  reply.checksumOk = VerifyChecksum(bytes.data(), kHeaderSize + n);
  return reply;
}

// gtest builds a new fixture for each test, so writes made in one test are not seen by the next.
// Within a test the unit keeps its state from one Ask to the next, which the read-back test relies
// on.
class SimUnitTest : public ::testing::Test {
 protected:
  // The one reply of unit A, judged like a tool would; fails when there is not exactly one.
  Reply Ask(std::uint8_t kind, std::uint8_t command, std::vector<std::uint8_t> data = {0xFF},
            const Mac& receiver = kUnitA) {
    // The parse result is dereferenced unchecked, so Ask is only for frames that are well formed.
    // Malformed datagrams go through UnitSet::Handle instead, which takes raw bytes and reports
    // wellFormed.
    const auto request = Request(receiver, kind, command, std::move(data));
    const SimOutcome outcome = unit.Handle(*ParseRequest(request));
    EXPECT_EQ(outcome.replies.size(), 1u) << "command " << int(command);
    // The failure is already recorded above; returning an empty Reply avoids indexing a reply that
    // does not exist, or judging one of several.
    if (outcome.replies.size() != 1) {
      return {};
    }
    Reply reply = Decode(outcome.replies[0].bytes);
    // The sender must be the unit's own MAC even when the request went to kEvery, since that is
    // how a tool tells the answering units apart.
    EXPECT_EQ(reply.sender, kUnitA);
    EXPECT_EQ(reply.receiver, kPc);
    EXPECT_EQ(reply.command, command);
    EXPECT_TRUE(reply.checksumOk);
    return reply;
  }

  // No faults, so nothing is dropped, delayed or altered; the last argument is the seed for the
  // random choices of the unit.
  SimUnit unit{NewUnit(kUnitA), UnitFaults{}, 1};
};

// One request and the exact data bytes its reply must hold. The request itself carries Ask's
// single 0xFF.
struct ReadCase {
  std::uint8_t command;
  std::uint8_t kind;
  std::vector<std::uint8_t> expected;
};

// Goes through the commands in one table. The self tests and the LED blink are requested as writes
// and answer with kReplyOk, while the reads answer with the values NewUnit stored.
TEST_F(SimUnitTest, EveryReadAndActionAnswersWithTheUnitsValues) {
  // A search reply is 16 name bytes padded with 0, then the address and the mask with their high
  // byte first: 0x0AC90014 becomes 10, 201, 0, 20. That makes 24 bytes.
  std::vector<std::uint8_t> search = {'S', 't', 'a', 'g', 'e', ' ', 'L', 'e', 'f', 't', 0,   0,
                                      0,   0,   0,   0,   10,  201, 0,   20,  255, 255, 255, 0};
  // Band code and remote channel come first, then the four version characters, and at offsets 7
  // and 8 location and targetTx. The vector starts as zeros, so the bytes not set below are
  // required to be 0.
  std::vector<std::uint8_t> info(kDeviceInfoLength, 0);
  info[0] = 40;
  info[1] = 0x06;
  info[2] = '1';
  info[3] = '.';
  info[4] = '2';
  info[5] = '5';
  info[6] = 0;
  info[7] = 3;
  info[8] = 0x0A;
  const ReadCase cases[] = {
      {.command = kCommandSearch, .kind = kKindRead, .expected = search},
      {.command = kCommandIpAddress, .kind = kKindRead, .expected = {10, 201, 0, 20}},
      {.command = kCommandEepromTest, .kind = kKindWrite, .expected = {kReplyOk}},
      {.command = kCommandFlashRomTest, .kind = kKindWrite, .expected = {kReplyOk}},
      {.command = kCommandRmModuleTest, .kind = kKindWrite, .expected = {kReplyOk}},
      {.command = kCommandPowerSource, .kind = kKindRead, .expected = {kPowerSourcePoe}},
      {.command = kCommandLedBlink, .kind = kKindWrite, .expected = {kReplyOk}},
      {.command = kCommandDeviceInfo, .kind = kKindRead, .expected = info},
      {.command = kCommandRemoteBand, .kind = kKindRead, .expected = {40, 0x06}},
      {.command = kCommandCustomCh, .kind = kKindRead, .expected = {0}},
      {.command = kCommandRemoteTarget,
       .kind = kKindRead,
       .expected = {3, 0x0A, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const ReadCase& c : cases) {
    // The cast makes gtest print the command as a number; a std::uint8_t would be printed as a
    // character.
    SCOPED_TRACE(int(c.command));
    const Reply reply = Ask(c.kind, c.command);
    EXPECT_EQ(reply.kind, kKindAccepted);
    EXPECT_EQ(reply.data, c.expected);
  }
  // One of the cases is a blink, so the count of 1 also shows that none of the other commands is
  // taken for one. Both counters are read after the loop for that reason.
  EXPECT_EQ(unit.State().ledBlinks, 1u);
  EXPECT_EQ(unit.State().requestCounts.at(kCommandSearch), 1u);
}

// All writes come first and the reads after them, so a write that spoiled the value of an earlier
// one would show up in the reads.
TEST_F(SimUnitTest, WritesAreAcknowledgedAndReadBack) {
  const std::vector<std::uint8_t> ok = {kReplyOk};
  // The name has to be sent at its full 16 bytes, here padded with blanks; a two-byte name is
  // refused in the table further down.
  std::vector<std::uint8_t> name(kNameSize, ' ');
  std::copy_n("Studio B", 8, name.begin());
  EXPECT_EQ(Ask(kKindWrite, kCommandName, name).data, ok);
  EXPECT_EQ(Ask(kKindWrite, kCommandSubnetMask, {255, 255, 0, 0}).data, ok);
  EXPECT_EQ(Ask(kKindWrite, kCommandIpAddress, {198, 51, 100, 77}).data, ok);
  // The band write sets band code 110 and remote channel 0x85. The later remote target write
  // carries 0x83 as its third byte and replaces that channel, so the band read below expects 110
  // with 0x83 and not with 0x85.
  EXPECT_EQ(Ask(kKindWrite, kCommandRemoteBand, {110, 0x85}).data, ok);
  EXPECT_EQ(Ask(kKindWrite, kCommandCustomCh, {1}).data, ok);
  EXPECT_EQ(
      Ask(kKindWrite, kCommandRemoteTarget, {1, 0x1F, 0x83, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).data,
      ok);

  EXPECT_EQ(Ask(kKindRead, kCommandIpAddress).data, (std::vector<std::uint8_t>{198, 51, 100, 77}));
  EXPECT_EQ(Ask(kKindRead, kCommandCustomCh).data, std::vector<std::uint8_t>{1});
  EXPECT_EQ(Ask(kKindRead, kCommandRemoteBand).data, (std::vector<std::uint8_t>{110, 0x83}));
  const std::vector<std::uint8_t> target = Ask(kKindRead, kCommandRemoteTarget).data;
  // Only location, targetTx and remote channel are compared; the remaining five bytes of the
  // target carry no setting this test wrote.
  EXPECT_EQ(std::vector<std::uint8_t>(target.begin(), target.begin() + 3),
            (std::vector<std::uint8_t>{1, 0x1F, 0x83}));
  // The search is sent to every unit, yet it must show the new name, address and mask, so it reads
  // the same state the addressed writes changed.
  const std::vector<std::uint8_t> found = Ask(kKindRead, kCommandSearch, {0xFF}, kEvery).data;
  EXPECT_EQ(std::vector<std::uint8_t>(found.begin(), found.begin() + 16), name);
  EXPECT_EQ(std::vector<std::uint8_t>(found.begin() + 16, found.end()),
            (std::vector<std::uint8_t>{198, 51, 100, 77, 255, 255, 0, 0}));
}

// addressChanged depends on the value and not just on the command: moving from .20 to .21 reports
// a change, while writing .21 again does not. A mask change counts as well, a name change does
// not.
TEST_F(SimUnitTest, AddressWritesReportTheMoveOnlyWhenSomethingChanged) {
  const auto write = [&](std::uint8_t command, std::vector<std::uint8_t> value) {
    return unit.Handle(*ParseRequest(Request(kUnitA, kKindWrite, command, std::move(value))));
  };
  EXPECT_TRUE(write(kCommandIpAddress, {10, 201, 0, 21}).addressChanged);
  EXPECT_FALSE(write(kCommandIpAddress, {10, 201, 0, 21}).addressChanged);
  EXPECT_TRUE(write(kCommandSubnetMask, {255, 255, 254, 0}).addressChanged);
  EXPECT_FALSE(write(kCommandName, std::vector<std::uint8_t>(kNameSize, 'x')).addressChanged);
}

// A request that must be refused; the text in what is put into the trace, so a failure names its
// case.
struct RefusalCase {
  const char* what;
  std::uint8_t kind;
  std::uint8_t command;
  std::vector<std::uint8_t> data;
};

// A refusal is still a reply: Ask demands exactly one, from the unit's MAC and with a right
// checksum. Only its kind and its single data byte set it apart from an accepted one.
TEST_F(SimUnitTest, BadRequestsForTheUnitAreRefusedAndChangeNothing) {
  // The cases cover a wrong kind for a known command, data of the wrong length, masks that are not
  // usable, addresses no host can have, and kinds and commands that do not exist.
  const RefusalCase cases[] = {
      {.what = "search as a write", .kind = kKindWrite, .command = kCommandSearch, .data = {0xFF}},
      {.what = "name read", .kind = kKindRead, .command = kCommandName, .data = {0xFF}},
      {.what = "short name", .kind = kKindWrite, .command = kCommandName, .data = {'A', 'B'}},
      {.what = "mask with a gap",
       .kind = kKindWrite,
       .command = kCommandSubnetMask,
       .data = {255, 0, 255, 0}},
      {.what = "mask of all ones",
       .kind = kKindWrite,
       .command = kCommandSubnetMask,
       .data = {255, 255, 255, 255}},
      {.what = "mask of three bytes",
       .kind = kKindWrite,
       .command = kCommandSubnetMask,
       .data = {255, 255, 255}},
      {.what = "address 0.0.0.0",
       .kind = kKindWrite,
       .command = kCommandIpAddress,
       .data = {0, 0, 0, 0}},
      {.what = "loopback address",
       .kind = kKindWrite,
       .command = kCommandIpAddress,
       .data = {127, 0, 0, 1}},
      {.what = "broadcast address",
       .kind = kKindWrite,
       .command = kCommandIpAddress,
       .data = {255, 255, 255, 255}},
      {.what = "multicast address",
       .kind = kKindWrite,
       .command = kCommandIpAddress,
       .data = {224, 0, 0, 1}},
      {.what = "self test as a read",
       .kind = kKindRead,
       .command = kCommandEepromTest,
       .data = {0xFF}},
      {.what = "power source as a write",
       .kind = kKindWrite,
       .command = kCommandPowerSource,
       .data = {1}},
      {.what = "band write of one byte",
       .kind = kKindWrite,
       .command = kCommandRemoteBand,
       .data = {110}},
      {.what = "custom flag of two bytes",
       .kind = kKindWrite,
       .command = kCommandCustomCh,
       .data = {1, 1}},
      {.what = "remote target of three bytes",
       .kind = kKindWrite,
       .command = kCommandRemoteTarget,
       .data = {1, 1, 1}},
      {.what = "unknown kind", .kind = 0x07, .command = kCommandIpAddress, .data = {0xFF}},
      {.what = "unknown command", .kind = kKindRead, .command = 14, .data = {0xFF}},
      {.what = "command 0", .kind = kKindRead, .command = 0, .data = {0xFF}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = Ask(c.kind, c.command, c.data);
    EXPECT_NE(reply.kind, kKindAccepted);
    EXPECT_EQ(reply.data.size(), 1u);
  }
  // One unit takes all the cases, so a single look at the end covers them together. The refused
  // data differs from the start values to make this work: a stored short name would begin with
  // 'A', a stored band would be 110 and a stored location 1.
  const UnitState& state = unit.State();
  EXPECT_EQ(state.ip, 0x0AC90014u);
  EXPECT_EQ(state.mask, 0xFFFFFF00u);
  EXPECT_EQ(state.name[0], 'S');
  EXPECT_EQ(state.bandCode, 40);
  EXPECT_EQ(state.customCh, 0);
  EXPECT_EQ(state.location, 3);
}

// A unit asked by its own MAC refuses an unknown command, but the same command sent to every unit
// gets silence. Otherwise a whole network of units would answer a request meant for none of them.
TEST(SimUnitSet, OnlyTheDiscoveryCommandsReachEveryUnit) {
  UnitSet units({{NewUnit(kUnitA), {}}, {NewUnit(kUnitB), {}}}, 1);
  // Reduces an outcome to the indexes of the units that answered, in reply order. An index is the
  // position in the list given to UnitSet, so 0 is unit A and 1 is unit B.
  const auto senders = [](const SetOutcome& outcome) {
    std::vector<std::size_t> who;
    for (const OutgoingReply& out : outcome.replies) {
      who.push_back(out.unit);
    }
    return who;
  };
  using Units = std::vector<std::size_t>;
  EXPECT_EQ(senders(units.Handle(Request(kEvery, kKindRead, kCommandSearch))), (Units{0, 1}));
  EXPECT_EQ(senders(units.Handle(Request(kEvery, kKindRead, kCommandDeviceInfo))), (Units{0, 1}));
  EXPECT_EQ(senders(units.Handle(Request(kUnitB, kKindRead, kCommandSearch))), (Units{1}));
  EXPECT_EQ(senders(units.Handle(Request(kEvery, kKindRead, kCommandIpAddress))), Units{});
  EXPECT_EQ(senders(units.Handle(Request(kEvery, kKindRead, 14))), Units{});
  const Mac stranger = {0x02, 0x00, 0x00, 0x09, 0x09, 0x09};
  // A request for an unknown MAC is well formed but concerns nobody. wellFormed keeps this case
  // apart from a broken datagram, which also gets no reply.
  const SetOutcome none = units.Handle(Request(stranger, kKindWrite, kCommandLedBlink));
  EXPECT_TRUE(none.wellFormed);
  EXPECT_TRUE(none.replies.empty());
  EXPECT_FALSE(none.stateTouched);

  // Only a request addressed by a unit's own MAC can change what a dump would show.
  EXPECT_FALSE(units.Handle(Request(kEvery, kKindRead, kCommandSearch)).stateTouched);
  const SetOutcome blink = units.Handle(Request(kUnitA, kKindWrite, kCommandLedBlink));
  EXPECT_TRUE(blink.stateTouched);
  // Checking both units shows that the blink went to the addressed one only.
  EXPECT_EQ(units.Unit(0).State().ledBlinks, 1u);
  EXPECT_EQ(units.Unit(1).State().ledBlinks, 0u);
}

TEST(SimUnitSet, ASearchOf254UnitsGives254DistinctReplies) {
  UnitSet units(GenerateUnits(254, 0x0AC9000Au, 0xFFFF0000u), 1);
  const SetOutcome outcome = units.Handle(Request(kEvery, kKindRead, kCommandSearch));
  // ASSERT ends the test here, so a wrong count does not also produce a failure for each reply
  // below.
  ASSERT_EQ(outcome.replies.size(), 254u);
  std::set<Mac> senders;
  for (const OutgoingReply& out : outcome.replies) {
    const Reply reply = Decode(out.reply.bytes);
    EXPECT_TRUE(reply.checksumOk);
    EXPECT_EQ(reply.receiver, kPc);
    EXPECT_EQ(reply.data.size(), kSearchReplyLength);
    // Units without faults must answer at once, however many of them there are.
    EXPECT_EQ(out.reply.delayMs, 0);
    senders.insert(reply.sender);
  }
  // The set drops duplicates, so 254 entries from 254 replies mean that no two units share a MAC.
  EXPECT_EQ(senders.size(), 254u);
}

TEST(SimUnitFirmware, VersionDigitsDecide) {
  // The cases agree with reading the digits without the dot and asking for at least 123: "0123"
  // and "12.3" both count as 123 and pass, while "1.22" counts as 122 and does not.
  const std::pair<const char*, bool> cases[] = {{"1.23", true},  {"0123", true}, {"1.3b", false},
                                                {"0000", false}, {"12.3", true}, {"1.22", false}};
  for (const auto& [text, expected] : cases) {
    std::array<char, kVersionSize> version{};
    // A version is exactly kVersionSize characters with no terminating 0, so the copy leaves out
    // the one in the literal.
    std::copy_n(text, kVersionSize, version.begin());
    EXPECT_EQ(IsNewFirmware(version), expected) << text;
  }
}

// --- faults ---------------------------------------------------------------------------

class SimFaultTest : public ::testing::Test {
 protected:
  // Takes the unit as an argument because each test builds its own with the faults it needs. It
  // returns the whole outcome, since a faulty unit may send no reply or several.
  static SimOutcome Handle(SimUnit& unit, std::uint8_t kind, std::uint8_t command,
                           std::vector<std::uint8_t> data = {0xFF}) {
    return unit.Handle(*ParseRequest(Request(kUnitA, kind, command, std::move(data))));
  }
  // For tests that expect a single reply. With none it records the failure and returns an empty
  // Reply, so that back() is not called on an empty list.
  static Reply Only(const SimOutcome& outcome) {
    EXPECT_EQ(outcome.replies.size(), 1u);
    return outcome.replies.empty() ? Reply{} : Decode(outcome.replies.back().bytes);
  }
};

// Version 1.22 is just below the limit that IsNewFirmware draws, so both the read and the write of
// the remote target must be refused.
TEST_F(SimFaultTest, OlderFirmwareRefusesTheRemoteTargetCommandOnly) {
  UnitState state = NewUnit(kUnitA);
  state.version = {'1', '.', '2', '2'};
  SimUnit unit(state, {}, 1);
  EXPECT_NE(Only(Handle(unit, kKindRead, kCommandRemoteTarget)).kind, kKindAccepted);
  EXPECT_NE(
      Only(Handle(unit, kKindWrite, kCommandRemoteTarget, {1, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
          .kind,
      kKindAccepted);
  // The refused write carried location 1; finding 3 shows that it was turned down before anything
  // was stored.
  EXPECT_EQ(unit.State().location, 3);
  // The band write is an older command and must keep working, or the test would also pass for a
  // unit that refuses everything.
  EXPECT_EQ(Only(Handle(unit, kKindWrite, kCommandRemoteBand, {6, 0x01})).kind, kKindAccepted);
  EXPECT_EQ(unit.State().bandCode, 6);
}

TEST_F(SimFaultTest, RefusalsNamedByTheFaults) {
  UnitFaults faults;
  faults.refuseDeviceInfo = true;
  faults.refuseCustomChWrite = true;
  // The fault names one self test and the code that its refusal carries as data. The other two
  // self tests must still succeed, which is checked at the end.
  faults.failSelfTest = SelfTestFault{kCommandFlashRomTest, 0x0A};
  SimUnit unit(NewUnit(kUnitA), faults, 1);

  // Sent to every unit, which the fixture's Handle cannot do because it addresses unit A. The unit
  // must answer even here with a refusal, and at(0) throws if it stays silent.
  const Reply info =
      Decode(unit.Handle(*ParseRequest(Request(kEvery, kKindRead, kCommandDeviceInfo)))
                 .replies.at(0)
                 .bytes);
  EXPECT_NE(info.kind, kKindAccepted);
  EXPECT_EQ(info.receiver, kPc);

  EXPECT_NE(Only(Handle(unit, kKindWrite, kCommandCustomCh, {1})).kind, kKindAccepted);
  EXPECT_EQ(unit.State().customCh, 0);
  // The fault covers only the write; reading the flag is still accepted.
  EXPECT_EQ(Only(Handle(unit, kKindRead, kCommandCustomCh)).kind, kKindAccepted);

  EXPECT_EQ(Only(Handle(unit, kKindWrite, kCommandEepromTest)).kind, kKindAccepted);
  const Reply flash = Only(Handle(unit, kKindWrite, kCommandFlashRomTest));
  EXPECT_NE(flash.kind, kKindAccepted);
  EXPECT_EQ(flash.data, std::vector<std::uint8_t>{0x0A});
  EXPECT_EQ(Only(Handle(unit, kKindWrite, kCommandRmModuleTest)).kind, kKindAccepted);
}

// Two kinds of fault meet here. The refusals are listed by command and by read or write, while
// corruptChecksum is limited to the commands in faultCommands.
TEST_F(SimFaultTest, ListedRefusalsActOnNothingAndScopedFaultsSpareOtherCommands) {
  UnitFaults faults;
  faults.refuseWrites = {kCommandName};
  faults.refuseReads = {kCommandIpAddress};
  faults.corruptChecksum = true;
  faults.faultCommands = {kCommandName, kCommandIpAddress};
  SimUnit unit(NewUnit(kUnitA), faults, 1);

  const Reply name =
      Only(Handle(unit, kKindWrite, kCommandName, std::vector<std::uint8_t>(16, 'X')));
  EXPECT_NE(name.kind, kKindAccepted);
  // The name command is within the scope, so its refusal has a wrong checksum too: both faults act
  // on the same reply.
  EXPECT_FALSE(name.checksumOk);
  EXPECT_EQ(unit.State().name[0], 'S');
  // Only reads of the address are refused, so this write must be carried out. 0x0AC90063 is
  // 10.201.0.99.
  const Reply write = Only(Handle(unit, kKindWrite, kCommandIpAddress, {10, 201, 0, 99}));
  EXPECT_EQ(write.kind, kKindAccepted);
  EXPECT_EQ(unit.State().ip, 0x0AC90063u);
  EXPECT_NE(Only(Handle(unit, kKindRead, kCommandIpAddress)).kind, kKindAccepted);
  // Commands outside the scope answer cleanly, so the unit is still found and listed.
  const Reply power = Only(Handle(unit, kKindRead, kCommandPowerSource));
  EXPECT_EQ(power.kind, kKindAccepted);
  EXPECT_TRUE(power.checksumOk);
}

// With two foreign frames the outcome holds three replies, the decoys at 0 and 1 and the genuine
// one at 2. All three carry the delay and the command of the request.
TEST_F(SimFaultTest, DecoysDelayAndCorruptionShapeTheReplies) {
  UnitFaults faults;
  faults.foreignFramesFirst = 2;
  faults.replyDelayMs = 250;
  faults.corruptChecksum = true;
  SimUnit unit(NewUnit(kUnitA), faults, 1);
  const SimOutcome outcome = Handle(unit, kKindRead, kCommandPowerSource);
  ASSERT_EQ(outcome.replies.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Reply reply = Decode(outcome.replies[i].bytes);
    EXPECT_EQ(outcome.replies[i].delayMs, 250);
    EXPECT_EQ(reply.command, kCommandPowerSource);
    // The decoys are addressed to somebody else but have a right checksum, while the genuine reply
    // is addressed to kPc and is the one corrupted. A tool thus has to check the receiver as well
    // as the checksum.
    EXPECT_EQ(reply.receiver == kPc, i == 2) << i;
    EXPECT_EQ(reply.checksumOk, i != 2) << i;
  }
}

// An ignored write gives no reply and leaves the state alone, unlike a dropped reply, where the
// unit has acted. The read at the end shows that the unit is otherwise still answering.
TEST_F(SimFaultTest, AnUnacknowledgedIpWriteLeavesTheAddress) {
  UnitFaults faults;
  faults.ignoreIpWrite = true;
  SimUnit unit(NewUnit(kUnitA), faults, 1);
  const SimOutcome outcome = Handle(unit, kKindWrite, kCommandIpAddress, {10, 201, 0, 99});
  EXPECT_TRUE(outcome.replies.empty());
  EXPECT_FALSE(outcome.addressChanged);
  EXPECT_EQ(unit.State().ip, 0x0AC90014u);
  EXPECT_EQ(Only(Handle(unit, kKindRead, kCommandIpAddress)).data,
            (std::vector<std::uint8_t>{10, 201, 0, 20}));
}

TEST_F(SimFaultTest, AnUnacknowledgedMaskWriteLeavesTheMask) {
  UnitFaults faults;
  faults.ignoreMaskWrite = true;
  SimUnit unit(NewUnit(kUnitA), faults, 1);
  // Taken before the write, so the comparison does not depend on the mask NewUnit happens to use.
  const std::uint32_t mask = unit.State().mask;
  const SimOutcome outcome = Handle(unit, kKindWrite, kCommandSubnetMask, {255, 255, 0, 0});
  EXPECT_TRUE(outcome.replies.empty());
  EXPECT_FALSE(outcome.addressChanged);
  EXPECT_EQ(unit.State().mask, mask);
}

TEST_F(SimFaultTest, DroppedRepliesFollowTheShareAndTheSeed) {
  UnitFaults faults;
  faults.dropShare = 0.3;
  const auto pattern = [&](std::uint32_t seed) {
    // A new unit per call starts the random sequence from the seed and the blink counter from 0;
    // reusing one would spoil both checks.
    SimUnit unit(NewUnit(kUnitA), faults, seed);
    std::vector<bool> answered;
    for (int i = 0; i < 1000; ++i) {
      answered.push_back(!Handle(unit, kKindWrite, kCommandLedBlink).replies.empty());
    }
    // A dropped acknowledgement still means the unit acted.
    EXPECT_EQ(unit.State().ledBlinks, 1000u);
    return answered;
  };
  const std::vector<bool> first = pattern(7);
  const auto dropped = std::count(first.begin(), first.end(), false);
  // A share of 0.3 over 1000 requests gives about 300 drops with a standard deviation of about
  // 14.5. The limits lie 70 away on either side, wide enough for ordinary seeds and narrow enough
  // to notice a wrong share.
  EXPECT_GT(dropped, 230);
  EXPECT_LT(dropped, 370);
  // The same seed must give the same answers in the same order, so that a run can be repeated, and
  // another seed must give a different order.
  EXPECT_EQ(pattern(7), first);
  EXPECT_NE(pattern(8), first);
}

// --- hostile datagrams ----------------------------------------------------------------

TEST(SimHostileDatagrams, MalformedDatagramsAreIgnored) {
  UnitSet units({{NewUnit(kUnitA), {}}}, 1);
  const std::vector<std::uint8_t> good = Request(kEvery, kKindRead, kCommandSearch);
  // Shows first that the unmodified frame is answered, so the silence below comes from the changes
  // made to it.
  ASSERT_EQ(units.Handle(good).replies.size(), 1u);

  std::vector<std::vector<std::uint8_t>> bad;
  bad.push_back({});
  bad.push_back(std::vector<std::uint8_t>(good.begin(), good.begin() + 19));  // cut checksum
  bad.push_back(std::vector<std::uint8_t>(64, 0));                            // sums to 0
  // One byte more than N declares; the size must match and not merely suffice.
  auto padded = good;
  padded.push_back(0);
  bad.push_back(padded);
  auto wrongSum = good;
  wrongSum.back() ^= 0x01;
  bad.push_back(wrongSum);
  auto wrongLead = good;
  wrongLead[kOffsetLead] = 5;
  // The checksum is written anew so that the lead byte is the only thing wrong with the frame. The
  // covered length is the header plus the single filler byte.
  WriteChecksum(wrongLead.data(), kHeaderSize + 1);
  bad.push_back(wrongLead);
  // A declared N far beyond the datagram, with a checksum that is right for what is there.
  auto huge = good;
  huge[kOffsetLength] = 0xFF;
  huge[kOffsetLength + 1] = 0xFF;
  WriteChecksum(huge.data(), kHeaderSize + 1);
  bad.push_back(huge);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const SetOutcome outcome = units.Handle(bad[i]);
    // The index i gives the position in bad: 0 is the empty datagram and 6 the one with the huge
    // N.
    EXPECT_FALSE(outcome.wellFormed) << i;
    EXPECT_TRUE(outcome.replies.empty()) << i;
  }
}

TEST(SimHostileDatagrams, RandomBytesAndMutatedFramesNeverBreakTheUnits) {
  UnitFaults faults;
  faults.foreignFramesFirst = 1;
  // Unit A sends one foreign frame before its own reply, so a search to every unit yields three
  // frames: two from A and one from B. The last check of this test counts on that.
  UnitSet units({{NewUnit(kUnitA), faults}, {NewUnit(kUnitB), {}}}, 3);
  // The fixed seed repeats the same datagrams on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> datagram;
    // Even rounds send 1 to 256 random bytes, which test the frame checks. Odd rounds send frames
    // that get past the checksum and reach the command handling.
    if (round % 2 == 0) {
      datagram.resize(static_cast<std::size_t>(byte(random)) + 1);
      for (auto& b : datagram) {
        b = static_cast<std::uint8_t>(byte(random));
      }
    } else {
      // A valid frame to one of the units with a few header or data bytes changed.
      std::vector<std::uint8_t> data(static_cast<std::size_t>(byte(random) % 40));
      // Rounds 1, 5, 9 and so on address unit A, rounds 3, 7, 11 and so on every unit. Kinds run
      // from 0 to 2 and commands from 0 to 15, so known and unknown ones mix.
      datagram = EncodeFrame(kPc, round % 4 == 1 ? kUnitA : kEvery,
                             static_cast<std::uint8_t>(byte(random) % 3),
                             static_cast<std::uint8_t>(byte(random) % 16), data);
      datagram[static_cast<std::size_t>(byte(random)) % kHeaderSize] =
          static_cast<std::uint8_t>(byte(random));
      // Without a new checksum the changed header byte would nearly always get the frame thrown
      // out early. It is placed by the real size of the datagram, whatever N now says.
      WriteChecksum(datagram.data(), datagram.size() - kChecksumSize);
    }
    const SetOutcome outcome = units.Handle(datagram);
    for (const OutgoingReply& out : outcome.replies) {
      const Reply reply = Decode(out.reply.bytes);
      // Neither unit has corruptChecksum set, so a bad checksum here would come from the way the
      // reply was built.
      ASSERT_TRUE(reply.checksumOk);
      // Device info is the longest reply allowed, which keeps a changed N from leading to a reply
      // that carries more than the unit means to send.
      ASSERT_LE(out.reply.bytes.size(), kHeaderSize + kDeviceInfoLength + kChecksumSize);
    }
  }
  // The units still answer properly afterwards.
  EXPECT_EQ(units.Handle(Request(kEvery, kKindRead, kCommandSearch)).replies.size(), 3u);
}

}  // namespace
}  // namespace kzd::sim

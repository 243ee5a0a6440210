// Every request builder and reply reader of UnitLink, in whatever order and with whatever
// values the input picks, answered by whatever datagrams follow. Each request must be the
// frame its command prescribes; each reader's result must follow from the reply it took; the
// list of found units must stay a list of distinct units numbered in order.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "sync_link.h"
#include "unit_link.h"

namespace kzd::fuzz {

namespace {

// Runs one link through a series of operations picked by the input, judging both the frame each
// builder sends and the result each reader gives. FuzzReaders sets up the endpoint, the link and
// the addressed unit, then calls RunOp until the input is used up. The link lives through the
// whole series, so its unit list carries over from one operation to the next. A reader runs only
// after its request has left and passed CheckRequest. An enumerator's position decides which input
// byte selects it, and a new one belongs before kOpCount with a case in both switches of RunOp.
enum Op : std::uint8_t {
  kSearch,
  kDeviceInfo,
  kName,
  kMask,
  kIpWrite,
  kIpRead,
  kEeprom,
  kFlashRom,
  kRmModule,
  kPowerSource,
  kLedBlink,
  kBandWrite,
  kBandRead,
  kCustomWrite,
  kCustomRead,
  kTargetWrite,
  kTargetRead,
  kOpCount
};

// Shifts rather than copying memory, so the result does not depend on the host's byte order:
// 0xC0A80102 gives C0, A8, 01, 02.
std::vector<std::uint8_t> BigEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Where the link was pointed: the unit the input chose and the address it gave.
struct Addressed {
  // Borrowed, not owned; CheckRequest reads six bytes through it, so it must be set before the
  // first operation.
  const std::uint8_t* mac = nullptr;
  // Compared with the address of a sent request as it stands, so it must already be in network
  // order.
  std::uint32_t ipNetOrder = 0;
};

// The request a builder had to send, byte by byte as a unit reads it: 4, 0, the PC's MAC, the
// receiver's (every unit for a search or device information), kind, command, the data length
// big-endian, the data, then two checksum bytes that bring the sum of all bytes before them
// up to 65536. Written out here rather than built by the frame encoder the link uses.
void CheckRequest(const FuzzEndpoint::Sent& sent, const Addressed& target, std::uint8_t kind,
                  std::uint8_t command, const std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t>& frame = sent.bytes;
  const std::size_t n = data.size();
  Check(frame.size() == 18 + n + 2, "a request is 18 header bytes, its data and 2 checksum bytes");
  // The checks below index up to byte 19 + n, so a frame of any other size must go no further.
  if (frame.size() != 18 + n + 2) {
    return;
  }
  Check(frame[0] == 4 && frame[1] == 0, "a request opens with 4, 0");
  Check(std::equal(kPcMac, kPcMac + 6, frame.begin() + 2), "the sender is the PC");
  // These two commands carry six FF bytes as the receiver; for the others the MAC must be the
  // target's.
  const bool everyUnit = command == kCommandSearch || command == kCommandDeviceInfo;
  Check(everyUnit ? std::all_of(frame.begin() + 8, frame.begin() + 14,
                                [](std::uint8_t byte) { return byte == 0xFF; })
                  : std::equal(target.mac, target.mac + 6, frame.begin() + 8),
        "the receiver is every unit for a search, else the unit addressed");
  Check(frame[14] == kind && frame[15] == command, "the builder's kind and command");
  Check(frame[16] == (n >> 8) && frame[17] == (n & 0xFF), "the data length, big-endian");
  Check(std::equal(data.begin(), data.end(), frame.begin() + 18), "the builder's data");
  // 32 bits wide, so that the sum plus the 16-bit checksum can reach 65536 without wrapping. If
  // the header and data add up to 768, the checksum must be 64768, sent as FD, 00.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 18 + n; ++i) {
    sum += frame[i];
  }
  Check(sum + ((std::uint32_t{frame[18 + n]} << 8) | frame[19 + n]) == 65536,
        "the checksum brings the bytes to 65536");
  // In any other mode the address is left unjudged, since the target's address binds only a
  // one-unit request.
  if (sent.mode == kDestinationOneUnit) {
    Check(sent.address == target.ipNetOrder, "a one-unit request goes to the unit's address");
  }
}

// The order of the tests matters: the reply counts only after a positive wait result, and its
// first byte is read only once the length is known to be 1.
bool Acknowledged(const UnitLink& comm) {
  return comm.LastWaitResult() > 0 && comm.LastReply().DataLength() == 1 &&
         comm.LastReply().Data()[0] == kReplyOk;
}

// Walks from head to the null link, counting as it goes; an empty list passes only with a count of
// 0.
void CheckList(const DeviceList& list) {
  std::set<std::vector<std::uint8_t>> macs;
  std::uint16_t number = 0;
  for (const DeviceNode* node = list.head; node != nullptr; node = node->next, ++number) {
    Check(node->number == number, "units are numbered in list order");
    Check(node->name[kNameSize] == '\0', "a unit's name is terminated");
    // The set holds copies of the address bytes, so two nodes with equal MACs collide even though
    // their storage differs; insert then reports false.
    Check(macs.insert({node->unitMac, node->unitMac + kMacSize}).second, "a unit is listed once");
  }
  Check(number == list.count, "the count is the number of nodes");
}

// A self test or power source reader: the count of a good reply, -7, -8 or the wait's code.
void CheckSingleByte(const UnitLink& comm, int result, bool (*good)(std::uint8_t)) {
  // Gates each use of the reply below: after a failed wait, the length and data say nothing about
  // this reader's result.
  const bool accepted = comm.LastWaitResult() > 0;
  const std::uint16_t n = comm.LastReply().DataLength();
  if (result > 0) {
    Check(accepted && n == 1 && good(comm.LastReply().Data()[0]), "a passed test had a good byte");
  } else if (result == kResultWrongLength) {
    Check(accepted && n != 1, "-7 is a data length other than 1");
  } else if (result == kResultWrongData) {
    Check(accepted && n == 1 && !good(comm.LastReply().Data()[0]), "-8 is an unexpected byte");
  } else {
    // A result of 0 also ends up here and fails, so a reader must return either a positive value
    // or a negative code.
    Check(result < 0 && result == comm.LastWaitResult(), "otherwise the wait's own code");
  }
}

// An acknowledgement is folded into 1, and anything else passes the wait's result through. With a
// wait result of 21, a one-byte reply holding kReplyOk must give 1, while one holding another byte
// must give 21. 0 is never accepted.
void CheckThreeWay(const UnitLink& comm, int result) {
  if (result == 1) {
    Check(Acknowledged(comm), "1 is an acknowledgement");
  } else {
    Check(result != 0 && result == comm.LastWaitResult(), "else the wait's result");
    Check(result < 0 || !Acknowledged(comm), "an acknowledgement reads as 1");
  }
}

bool IsOk(std::uint8_t byte) {
  return byte == kReplyOk;
}
// Two bytes are good answers here, which is why CheckSingleByte takes a predicate instead of a
// single expected value.
bool IsPower(std::uint8_t byte) {
  return byte == kPowerSourceAc || byte == kPowerSourcePoe;
}

// Performs one operation: takes the choice and the builder's values from the input, sends, checks
// the frame, then runs the matching reader and checks the list. Changing the order or number of
// input reads changes what an existing input means.
void RunOp(FuzzInput& input, FuzzEndpoint& endpoint, test::SyncLink& comm,
           const Addressed& target) {
  const std::uint8_t choice = input.Byte();
  // The low seven bits pick the operation by remainder: 0x92 leaves 18, and 18 % 17 is 1,
  // kDeviceInfo, with the high bit making its send fail.
  const auto op = static_cast<Op>((choice & 0x7F) % kOpCount);
  // The high bit makes the request fail to leave: the builder must say so.
  endpoint.failSends = (choice & 0x80) != 0;
  // The endpoint keeps its sends across operations, so only the growth from here tells what this
  // builder did.
  const std::size_t sendsBefore = endpoint.sends.size();
  // The defaults describe a read carrying one filler byte; each case changes only what differs.
  // The self tests and the LED blink change the kind but keep the filler.
  std::uint8_t kind = kKindRead;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> data = {kRequestFiller};
  // What a read-back reader expects is chosen with the request, before any reply is read.
  std::array<std::uint8_t, 4> expected{};
  // The lengths are the number of values each reader compares: four address bytes, two band values
  // or three radio plan values. Positions not filled stay 0.
  if (op == kIpRead || op == kBandRead || op == kTargetRead) {
    const std::vector<std::uint8_t> bytes = input.Bytes(op == kIpRead     ? 4
                                                        : op == kBandRead ? 2
                                                                          : 3);
    std::copy(bytes.begin(), bytes.end(), expected.begin());
  }
  bool sent = false;
  switch (op) {
    case kSearch:
      command = kCommandSearch;
      sent = comm.SendSearch();
      break;
    case kDeviceInfo:
      command = kCommandDeviceInfo;
      sent = comm.SendDeviceInfo();
      break;
    case kName: {
      kind = kKindWrite;
      command = kCommandName;
      std::uint8_t name[kNameSize] = {};
      data = input.Bytes(kNameSize);
      std::copy(data.begin(), data.end(), name);
      // The expected data is rebuilt from the zeroed array, so a name shorter than kNameSize is
      // expected on the wire padded with zeros to its full length.
      data.assign(name, name + kNameSize);
      sent = comm.SendNameWrite(name);
      break;
    }
    case kMask:
    case kIpWrite: {
      kind = kKindWrite;
      command = op == kMask ? kCommandSubnetMask : kCommandIpAddress;
      // The builder gets the plain number, not network order; 0xFFFFFF00 must travel as FF, FF,
      // FF, 00.
      const std::uint32_t value = input.Long();
      data = BigEndian(value);
      sent = op == kMask ? comm.SendSubnetMaskWrite(value) : comm.SendIpAddressWrite(value);
      break;
    }
    case kIpRead:
      command = kCommandIpAddress;
      sent = comm.SendIpAddressRead();
      break;
    case kEeprom:
      kind = kKindWrite;
      command = kCommandEepromTest;
      sent = comm.SendEepromTest();
      break;
    case kFlashRom:
      kind = kKindWrite;
      command = kCommandFlashRomTest;
      sent = comm.SendFlashRomTest();
      break;
    case kRmModule:
      kind = kKindWrite;
      command = kCommandRmModuleTest;
      sent = comm.SendRmModuleTest();
      break;
    case kPowerSource:
      command = kCommandPowerSource;
      sent = comm.SendPowerSourceRead();
      break;
    case kLedBlink:
      kind = kKindWrite;
      command = kCommandLedBlink;
      sent = comm.SendLedBlink();
      break;
    case kBandWrite: {
      kind = kKindWrite;
      command = kCommandRemoteBand;
      // Read in separate statements because C++ does not fix the order in which function arguments
      // are evaluated, and the same input must always give the same band and channels.
      const std::uint8_t band = input.Byte();
      const std::uint8_t channels = input.Byte();
      data = {band, channels};
      sent = comm.SendRemoteBandWrite(band, channels);
      break;
    }
    case kBandRead:
      command = kCommandRemoteBand;
      sent = comm.SendRemoteBandRead();
      break;
    case kCustomWrite: {
      kind = kKindWrite;
      command = kCommandCustomCh;
      const std::uint8_t flag = input.Byte();
      data = {flag};
      sent = comm.SendCustomChWrite(flag);
      break;
    }
    case kCustomRead:
      command = kCommandCustomCh;
      sent = comm.SendCustomChRead();
      break;
    case kTargetWrite: {
      kind = kKindWrite;
      command = kCommandRemoteTarget;
      const std::uint8_t location = input.Byte();
      const std::uint8_t targetTx = input.Byte();
      const std::uint8_t channels = input.Byte();
      // The three chosen values are followed by five FF bytes, making eight data bytes and a frame
      // of 28.
      data = {location, targetTx, channels, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      sent = comm.SendRemoteTargetWrite(location, targetTx, channels);
      break;
    }
    case kTargetRead:
      command = kCommandRemoteTarget;
      sent = comm.SendRemoteTargetRead();
      break;
    // Cannot be reached, as a remainder by kOpCount is always smaller; it only completes the
    // switch.
    case kOpCount:
      break;
  }
  Check(sent == !endpoint.failSends, "a builder reports whether the request left");
  // With no request out there is no reply to read, so the operation ends before any reader runs.
  if (!sent) {
    Check(endpoint.sends.size() == sendsBefore, "a failed request is not counted as sent");
    return;
  }
  // Exactly one new entry also guarantees that back() below is this operation's request.
  Check(endpoint.sends.size() == sendsBefore + 1, "one request per builder");
  CheckRequest(endpoint.sends.back(), target, kind, command, data);

  const CommPacket& reply = comm.LastReply();
  switch (op) {
    case kSearch: {
      // Copied before the reader runs, because the reader may change the count. From 3, an
      // appended unit must give 4, and a false result must leave 3.
      const std::uint16_t before = comm.Devices().count;
      const bool appended = comm.ReadSearchReply();
      Check(comm.Devices().count == before + (appended ? 1 : 0), "a found unit is appended");
      if (appended) {
        const auto sender = reply.SenderMac();
        Check(std::equal(sender.begin(), sender.end(), comm.Devices().Tail()->unitMac),
              "the new unit is the reply's sender");
      }
      break;
    }
    case kDeviceInfo: {
      // Null means no unit was updated, and then only the list check at the end applies.
      const DeviceNode* node = comm.ReadDeviceInfoReply();
      if (node != nullptr) {
        Check(comm.Devices().FindByMac(std::span<const std::uint8_t, kMacSize>(node->unitMac)) ==
                  node,
              "device information updates a listed unit");
        // A refusal is judged by its mark alone; otherwise the firmware flag must agree with the
        // version now stored in the node.
        if (comm.LastWaitResult() == kResultRefused) {
          Check(node->infoUnsupported == 1, "a refusal marks the unit");
        } else {
          Check(node->newFirmware == IsNewFirmware(node->version), "firmware follows the version");
        }
      }
      break;
    }
    case kName:
      Check(comm.ReadNameWriteReply() == Acknowledged(comm), "acknowledged is N = 1, FF");
      break;
    case kMask:
      Check(comm.ReadSubnetMaskWriteReply() == Acknowledged(comm), "acknowledged is N = 1, FF");
      break;
    case kIpWrite:
      Check(comm.ReadIpAddressWriteReply() == Acknowledged(comm), "acknowledged is N = 1, FF");
      break;
    case kBandWrite:
      Check(comm.ReadRemoteBandWriteReply() == Acknowledged(comm), "acknowledged is N = 1, FF");
      break;
    case kIpRead: {
      // The reverse of BigEndian: C0, A8, 01, 02 become 0xC0A80102, so the reply can be compared
      // byte by byte with the array.
      const std::uint32_t address = (std::uint32_t{expected[0]} << 24) |
                                    (std::uint32_t{expected[1]} << 16) |
                                    (std::uint32_t{expected[2]} << 8) | expected[3];
      if (comm.ReadIpAddressReply(address)) {
        Check(reply.DataLength() == 4 && std::equal(expected.begin(), expected.end(), reply.Data()),
              "the address read back is the one expected");
      }
      break;
    }
    case kEeprom:
      CheckSingleByte(comm, comm.ReadEepromTestReply(), IsOk);
      break;
    case kFlashRom:
      CheckSingleByte(comm, comm.ReadFlashRomTestReply(), IsOk);
      break;
    case kRmModule:
      CheckSingleByte(comm, comm.ReadRmModuleTestReply(), IsOk);
      break;
    case kPowerSource:
      CheckSingleByte(comm, comm.ReadPowerSourceReply(), IsPower);
      break;
    case kLedBlink:
      // Only the wait is exercised here; its return value is not judged.
      comm.WaitReply(kReplyWaitUs, kCommandLedBlink);
      break;
    case kBandRead: {
      const std::uint8_t band = expected[0];
      const std::uint8_t channels = expected[1];
      if (comm.ReadRemoteBandReply(band, channels)) {
        Check(reply.DataLength() == 2 && reply.Data()[0] == band && reply.Data()[1] == channels,
              "the band read back is the one expected");
      }
      break;
    }
    case kCustomWrite:
      CheckThreeWay(comm, comm.ReadCustomChWriteReply());
      break;
    case kCustomRead:
      comm.WaitReply(kReplyWaitUs, kCommandCustomCh);
      break;
    case kTargetWrite:
      CheckThreeWay(comm, comm.ReadRemoteTargetWriteReply());
      break;
    case kTargetRead: {
      const std::uint8_t location = expected[0];
      const std::uint8_t targetTx = expected[1];
      const std::uint8_t channels = expected[2];
      // A true result needs a reply of the full kRemoteTargetLength, but only its first three
      // bytes are compared with the expected values.
      if (comm.ReadRemoteTargetReply(location, targetTx, channels)) {
        Check(reply.DataLength() == kRemoteTargetLength && reply.Data()[0] == location &&
                  reply.Data()[1] == targetTx && reply.Data()[2] == channels,
              "the radio plan read back is the one expected");
      }
      break;
    }
    case kOpCount:
      break;
  }
  // Runs after operations that should not touch the list as well, so damage shows up at the
  // operation that caused it.
  CheckList(comm.Devices());
}

}  // namespace

// The input, endpoint and link are local, so each run starts with a new link. Each is built on the
// one declared before it and is destroyed first.
int FuzzReaders(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  FuzzEndpoint endpoint(input);
  test::SyncLink comm(endpoint);
  // Must come before the first builder, since CheckRequest expects kPcMac as the sender of every
  // frame.
  comm.SetPcSide(kPcMac, "", "");
  Addressed target;
  target.mac = kUnitMacs[input.Byte() % 4];
  // The input's number is turned into network order once, and the link and the checks share that
  // same value.
  target.ipNetOrder = htonl(input.Long());
  test::AddressTarget(comm, std::span<const std::uint8_t, kMacSize>(target.mac, kMacSize),
                      target.ipNetOrder);
  // Each pass takes at least its choice byte from the input, so the loop moves towards its end.
  while (!input.Empty()) {
    RunOp(input, endpoint, comm, target);
  }
  return 0;
}

}  // namespace kzd::fuzz

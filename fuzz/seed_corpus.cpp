#include "seed_corpus.h"

#include <algorithm>
#include <cstring>

#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "unit_link.h"

namespace kzd::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

sim::Mac MacOf(const std::uint8_t (&mac)[kMacSize]) {
  sim::Mac out{};
  std::copy(std::begin(mac), std::end(mac), out.begin());
  return out;
}

sim::UnitState State(const sim::Mac& mac, const char* name, std::uint32_t ip, const char* version) {
  sim::UnitState state;
  state.mac = mac;
  std::memcpy(state.name.data(), name, std::min(std::strlen(name), kNameSize));
  state.ip = ip;
  state.mask = 0xFFFFFF00u;
  std::copy_n(version, kVersionSize, state.version.begin());
  return state;
}

// A segment with both firmware forms, a unit that refuses its device information and carries a
// name full of terminal controls, and one that sends decoys ahead of its replies.
sim::UnitSet Segment() {
  std::vector<std::pair<sim::UnitState, sim::UnitFaults>> units;
  sim::UnitState fresh = State(MacOf(kUnitMacs[0]), "Stage Left", 0x0AC9000B, "1.25");
  fresh.location = 3;
  fresh.targetTx = 0x0A;
  fresh.remoteCh = 0x06;
  units.push_back({fresh, {}});
  sim::UnitState old = State(MacOf(kUnitMacs[1]), "Stage Right", 0x0AC9000C, "1.22");
  old.bandCode = 110;
  old.remoteCh = 0x03;
  units.push_back({old, {}});
  sim::UnitFaults refusing;
  refusing.refuseDeviceInfo = true;
  units.push_back(
      {State(MacOf(kUnitMacs[2]), "\x1B[2J\x07\"Bal\\cony\x7F\x85", 0xC633640B, "1.25"), refusing});
  sim::UnitFaults decoys;
  decoys.foreignFramesFirst = 3;
  units.push_back({State(MacOf(kUnitMacs[3]), "Foyer", 0x0AC9000D, "0123"), decoys});
  return sim::UnitSet(std::move(units), 1);
}

// The unit the setting and option targets list, with the given firmware and faults.
sim::UnitSet ListedUnit(const char* version, const sim::UnitFaults& faults) {
  sim::UnitState state =
      State(MacOf(test::kListedUnitMac), "KZD-01 A", test::kListedUnitIpHostOrder, version);
  state.powerSource = kPowerSourcePoe;
  return sim::UnitSet({{state, faults}}, 1);
}

// A session: the target runs on `prefix`, then talks to `units` until it ends.
Bytes Session(TargetBody body, const Bytes& prefix, sim::UnitSet units) {
  SeedRecorder recorder{std::move(units), {}, {}};
  RecordSessionsWith(&recorder);
  body(prefix.data(), prefix.size());
  RecordSessionsWith(nullptr);
  Bytes seed = prefix;
  seed.insert(seed.end(), recorder.transcript.begin(), recorder.transcript.end());
  return seed;
}

// Every request UnitLink builds, addressed to `target`.
std::vector<Bytes> Requests(const sim::Mac& target) {
  FuzzInput none({});
  FuzzEndpoint endpoint(none);
  UnitLink comm(endpoint);
  comm.SetPcSide(kPcMac, "", "");
  test::AddressTarget(comm, target, 0x0B00C90A);
  const std::uint8_t name[kNameSize] = {'N', 'e', 'w', ' ', 'N', 'a', 'm', 'e'};
  comm.SendSearch();
  comm.SendNameWrite(name);
  comm.SendSubnetMaskWrite(0xFFFF0000u);
  comm.SendIpAddressRead();
  comm.SendIpAddressWrite(0x0AC90063);
  comm.SendEepromTest();
  comm.SendFlashRomTest();
  comm.SendRmModuleTest();
  comm.SendPowerSourceRead();
  comm.SendLedBlink();
  comm.SendDeviceInfo();
  comm.SendRemoteBandRead();
  comm.SendRemoteBandWrite(101, 0x03);
  comm.SendCustomChRead();
  comm.SendCustomChWrite(1);
  comm.SendRemoteTargetRead();
  comm.SendRemoteTargetWrite(2, 0x05, 0x07);
  std::vector<Bytes> requests;
  for (const auto& sent : endpoint.sends) {
    requests.push_back(sent.bytes);
  }
  return requests;
}

// What two units of the segment answer to every request, refusals included.
std::vector<Bytes> RealReplies() {
  sim::UnitSet units = Segment();
  std::vector<Bytes> replies;
  for (const std::size_t unit : {0u, 2u}) {
    for (const Bytes& request : Requests(MacOf(kUnitMacs[unit]))) {
      for (auto& out : units.Handle(request).replies) {
        replies.push_back(std::move(out.reply.bytes));
      }
    }
  }
  return replies;
}

Bytes Stream(std::initializer_list<std::uint8_t> start, const std::vector<Bytes>& datagrams) {
  Bytes stream(start);
  for (const Bytes& datagram : datagrams) {
    AppendDatagram(stream, datagram);
  }
  return stream;
}

std::vector<Seed> ReceiveFrameSeeds() {
  const std::vector<Bytes> replies = RealReplies();
  Bytes one;
  for (const Bytes& reply : replies) {
    one.push_back(0);
    AppendDatagram(one, reply);
  }
  // Datagrams that only look like frames: cut before the checksum, padded behind it, a length
  // field pointing past the receive buffer, more than the buffer holds.
  Bytes cut = replies.front();
  cut.resize(cut.size() - 2);
  Bytes padded = replies.front();
  padded.insert(padded.end(), {1, 2, 3});
  Bytes huge = replies.front();
  huge[kOffsetLength] = 0x01;
  Bytes oversized(300, 0x41);
  Bytes odd;
  for (const Bytes* datagram : {&cut, &padded, &huge, &oversized}) {
    odd.push_back(0);
    AppendDatagram(odd, *datagram);
  }
  Bytes queued;
  for (std::size_t i = 0; i < 4; ++i) {
    queued.push_back(1);
    AppendDatagram(queued, replies[i]);
  }
  queued.insert(queued.end(), {0, kTagTimeout, 0xFF, 0, kTagTimeout});
  return {{"real_replies", one}, {"odd_datagrams", odd}, {"queue_and_drain", queued}};
}

std::vector<Seed> WaitReplySeeds() {
  sim::UnitSet units = Segment();
  const auto answer = [&](std::size_t unit, std::size_t request) {
    std::vector<Bytes> out;
    for (auto& reply : units.Handle(Requests(MacOf(kUnitMacs[unit]))[request]).replies) {
      out.push_back(std::move(reply.reply.bytes));
    }
    return out;
  };
  // Request indexes as Requests() builds them.
  constexpr std::size_t kMaskWrite = 2;
  constexpr std::size_t kDeviceInfo = 10;
  std::vector<Bytes> decoysThenReply = answer(3, kMaskWrite);
  std::vector<Bytes> fourDecoys = decoysThenReply;
  fourDecoys.back() = fourDecoys.front();
  return {
      {"accepted", Stream({kCommandSubnetMask, 4}, answer(0, kMaskWrite))},
      {"decoys_then_reply", Stream({kCommandSubnetMask, 4}, decoysThenReply)},
      {"four_decoys", Stream({kCommandSubnetMask, 4}, fourDecoys)},
      {"refused", Stream({kCommandDeviceInfo, 0}, answer(2, kDeviceInfo))},
      {"wrong_command", Stream({kCommandName, 1}, answer(0, kMaskWrite))},
  };
}

std::vector<Seed> ReadersSeeds() {
  // Arguments of each operation, in the order readers_target reads them.
  const std::vector<Bytes> ops = {
      {0},
      {1},
      {2, 'N', 'e', 'w', ' ', 'N', 'a', 'm', 'e', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
      {3, 0xFF, 0xFF, 0x00, 0x00},
      {4, 0x0A, 0xC9, 0x00, 0x63},
      {5, 0x0A, 0xC9, 0x00, 0x0B},
      {6},
      {7},
      {8},
      {9},
      {10},
      {11, 101, 0x03},
      {12, 0, 0x06},
      {13, 1},
      {14},
      {15, 2, 0x05, 0x07},
      {16, 3, 0x0A, 0x06},
  };
  const TargetBody body = FuzzReaders;
  std::vector<Seed> seeds;
  Bytes all = {0, 0x0A, 0xC9, 0x00, 0x0B};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    Bytes prefix = {0, 0x0A, 0xC9, 0x00, 0x0B};
    prefix.insert(prefix.end(), ops[i].begin(), ops[i].end());
    const Bytes seed = Session(body, prefix, Segment());
    seeds.push_back({"op_" + std::to_string(i), seed});
    all.insert(all.end(), seed.begin() + 5, seed.end());
  }
  seeds.push_back({"every_op", all});
  return seeds;
}

std::vector<Seed> SearchSeeds() {
  return {{"segment_drained", Session(FuzzSearchSequence, {0}, Segment())},
          {"segment_one_per_poll", Session(FuzzSearchSequence, {1}, Segment())},
          {"socket_breaks", Session(FuzzSearchSequence, {0x80 | (3 << 1)}, Segment())}};
}

std::vector<Seed> SettingSeeds() {
  // Form, name, layout, IP 10.1.2.99, mask prefix 24, band 101, Remote CH, Custom, location,
  // Target TX.
  const auto values = [](std::uint8_t form, std::uint8_t customCh) {
    const char* name = "Foyer East      ";
    const std::initializer_list<std::uint8_t> rest = {0,   10,   1,        2, 99,  23,
                                                      101, 0x02, customCh, 1, 0x01};
    // Sized up front: growing a vector that holds a known single byte makes g++ 12 at -O2
    // and above warn about the move of its (empty) tail (-Warray-bounds, a false positive).
    Bytes prefix;
    prefix.reserve(1 + kNameSize + rest.size());
    prefix.push_back(form);
    prefix.insert(prefix.end(), name, name + kNameSize);
    prefix.insert(prefix.end(), rest);
    return prefix;
  };
  sim::UnitFaults none;
  sim::UnitFaults noCustom;
  noCustom.refuseCustomChWrite = true;
  sim::UnitFaults noIp;
  noIp.ignoreIpWrite = true;
  sim::UnitFaults lossy;
  lossy.dropShare = 0.3;
  return {
      {"new_firmware", Session(FuzzSettingSequence, values(0, 0), ListedUnit("1.25", none))},
      {"new_firmware_custom", Session(FuzzSettingSequence, values(0, 1), ListedUnit("1.25", none))},
      {"old_firmware", Session(FuzzSettingSequence, values(1, 1), ListedUnit("1.22", none))},
      {"old_refuses_custom",
       Session(FuzzSettingSequence, values(1, 1), ListedUnit("1.22", noCustom))},
      {"info_refused", Session(FuzzSettingSequence, values(2, 0), ListedUnit("1.25", none))},
      {"ip_ignored", Session(FuzzSettingSequence, values(0, 0), ListedUnit("1.25", noIp))},
      {"lossy", Session(FuzzSettingSequence, values(0, 1), ListedUnit("1.25", lossy))},
  };
}

std::vector<Seed> SelfCheckSeeds() {
  sim::UnitFaults failing;
  failing.failSelfTest = sim::SelfTestFault{kCommandFlashRomTest, 0x0A};
  sim::UnitFaults lossy;
  lossy.dropShare = 0.5;
  std::vector<Seed> seeds;
  Bytes all;
  for (const std::uint8_t op : {0, 1, 2}) {
    for (const auto& [name, faults] : {std::pair{"passing", sim::UnitFaults{}},
                                       std::pair{"failing", failing}, std::pair{"lossy", lossy}}) {
      const Bytes seed = Session(FuzzSelfCheck, {op}, ListedUnit("1.25", faults));
      seeds.push_back({std::string(name) + "_op_" + std::to_string(op), seed});
      all.insert(all.end(), seed.begin(), seed.end());
    }
  }
  seeds.push_back({"every_op", all});
  return seeds;
}

std::vector<Seed> SimRequestSeeds() {
  std::vector<Seed> seeds;
  for (std::size_t unit = 0; unit < 4; ++unit) {
    seeds.push_back(
        {"requests_to_unit_" + std::to_string(unit), Stream({}, Requests(MacOf(kUnitMacs[unit])))});
  }
  seeds.push_back({"requests_to_every_unit", Stream({}, Requests(sim::Mac(kEveryUnitMac)))});
  return seeds;
}

}  // namespace

std::vector<Seed> SeedsFor(std::string_view target) {
  if (target == "receive_frame") {
    return ReceiveFrameSeeds();
  }
  if (target == "wait_reply") {
    return WaitReplySeeds();
  }
  if (target == "readers") {
    return ReadersSeeds();
  }
  if (target == "search_sequence") {
    return SearchSeeds();
  }
  if (target == "setting_sequence") {
    return SettingSeeds();
  }
  if (target == "self_check") {
    return SelfCheckSeeds();
  }
  if (target == "sim_request") {
    return SimRequestSeeds();
  }
  return {};
}

}  // namespace kzd::fuzz

#include "seed_corpus.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fuzz_endpoint.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "unit_file.h"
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

// A text as a target that builds its document from the input takes it whole: behind the
// byte that picks that form.
Bytes Prefixed(std::uint8_t form, std::string_view text) {
  Bytes seed = {form};
  seed.insert(seed.end(), text.begin(), text.end());
  return seed;
}

// Plans as text behind the byte that picks the raw form (plan_reader_target reads 3 as "the
// rest of the input is the plan").
std::vector<Seed> PlanReaderSeeds() {
  const auto raw = [](std::string_view text) { return Prefixed(3, text); };
  return {
      {"csv_bom_crlf",
       raw("\xEF\xBB\xBFName,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,"
           "Version\r\nSTAGE LEFT,00:00:5E:00:53:01,10.201.0.11,255.255.255.0,Japan,WL,CH14,"
           "1.25\r\n,00:00:5E:00:53:02,,,,,,1.22\r\n")},
      {"csv_quoted_names",
       raw("Mac Address,Name,Target TX\r\n00:00:5E:00:53:01,\"Hall 1, \"\"North\"\" side\","
           "\"CE3338,CE6267\"\r\n00:00:5E:00:53:02,'=SUM(A1),\r\n00:00:5E:00:53:03,\"two\nlines\","
           "WM\r\n")},
      {"csv_semicolons", raw("Mac Address;Name\r\n00:00:5E:00:53:01;Foyer\r\n")},
      {"json_array",
       raw(R"([{"number": 0, "name": "HALL 1", "mac": "00:00:5E:00:53:01", "ip": "10.201.0.11",
  "mask": "255.255.255.0", "location": "Japan", "targetTx": "WL", "remoteCh": "CH14",
  "version": "1.25", "interface": "eth0", "newFirmware": true, "infoUnsupported": false,
  "codes": {"location": 1, "targetTx": 1, "bandCode": 0, "remoteCh": 2, "customCh": 0}},
 {"mac": "00:00:5e:00:53:02", "name": null, "targetTx": "  WM  "}])")},
  };
}

// Rulesets in firewall_walk_target's bytes: the table, the chains (shape byte, then a
// priority for a base chain), then rules (chain, statement count, statements).
std::vector<Seed> FirewallWalkSeeds() {
  // A drop-by-default input chain of table inet t, at priority 0.
  const Bytes dropByDefault = {0, 0, 0x03, 0};
  const auto with = [&](std::initializer_list<std::uint8_t> rules) {
    Bytes seed = dropByDefault;
    seed.insert(seed.end(), rules);
    return seed;
  };
  // Match (1): left 10 (ct state), op 2 (in), a list value (3) of two words: established (5),
  // related (6), as a set (0); then accept (3, verdict 0).
  const std::initializer_list<std::uint8_t> established = {0, 2, 1, 10, 2, 3, 2,
                                                           1, 2, 5, 2,  6, 3, 0};
  // Match (1): left 0 (udp dport), op 0 (==), 51310 (1); accept.
  const std::initializer_list<std::uint8_t> toolsPort = {0, 2, 1, 0, 0, 1, 3, 0};
  Bytes accepts = with(established);
  accepts.insert(accepts.end(), toolsPort);
  // Input (accept) jumps to c1 (verdict 3, chain 1), c1 to c2, c2 back to c1.
  const Bytes loop = {0, 2, 0x01, 0, 0, 0, 0, 1, 3, 3, 1, 1, 1, 3, 3, 2, 2, 1, 3, 3, 1};
  // Input jumps to c1 twice, c1 to c2 twice; c2 accepts the tool's port.
  const Bytes twice = {0, 2, 0x01, 0, 0, 0, 0, 1, 3, 3, 1, 0, 1, 3, 3, 1, 1,
                       1, 3, 3,    2, 1, 1, 3, 3, 2, 2, 2, 1, 0, 0, 1, 3, 0};
  return {{"drop_by_default_accepts_the_port", accepts},
          {"drop_by_default_established_only", with(established)},
          {"jump_loop", loop},
          {"chains_jumped_twice", twice}};
}

// Sessions in demultiplexer_target's bytes: the unit count, then steps.
std::vector<Seed> DemultiplexerSeeds() {
  const Bytes interleaved = {
      3,                                 // four units
      5, 0,    5,    1,  5, 2,    5, 3,  // each sends a name write (5, unit)
      0, 2,    0x07, 0,  0, 0x07,        // acknowledgements (0, unit, frame) of units 2 and 0
      3, 0x02, 0x30, 2,                  // a stranger's (3), and the same again (2)
      4, 3,    0x07, 20, 0, 9,           // unit 3's, garbled (4)
      1, 1,    0x0F,                     // unit 1's, addressed to another PC
      6, 7,    1,    6,                  // the host serves them (6); unit 1's time is up (7)
  };
  // Sixteen units, all waiting; half are answered, late replies follow their deadlines.
  Bytes sixteen = {15};
  for (std::uint8_t unit = 0; unit < 16; ++unit) {
    sixteen.insert(sixteen.end(), {5, unit});
  }
  for (std::uint8_t unit = 0; unit < 16; unit += 2) {
    sixteen.insert(sixteen.end(), {0, unit, 0x07});
  }
  sixteen.push_back(6);
  for (std::uint8_t unit = 1; unit < 16; unit += 2) {
    sixteen.insert(sixteen.end(), {7, unit, 0, unit, 0x07});
  }
  sixteen.push_back(6);
  return {{"interleaved", interleaved}, {"sixteen_units_late_replies", sixteen}};
}

std::vector<Seed> SimUnitFileSeeds() {
  const auto raw = [](std::string_view text) { return Prefixed(0, text); };
  return {
      {"units_with_faults", raw(R"({"seed": 7, "units": [
  {"mac": "02:00:00:01:02:03", "name": "Bühne Links", "ip": "198.51.100.10",
   "mask": "255.255.255.0", "version": "1.22", "location": 2, "targetTx": 5, "bandCode": 110,
   "remoteCh": 3, "customCh": 1, "powerSource": "poe", "ledBlinks": 2,
   "requests": {"CMD_SEARCH": 3, "CMD_0": 1},
   "faults": {"refuseDeviceInfo": true, "dropShare": 0.25, "foreignFramesFirst": 2,
              "replyDelayMs": 40, "refuse": ["CMD_NAME", "CMD_IP_ADDRESS write", "CMD_200 read"],
              "faultCommands": ["CMD_NAME"], "failSelfTest": {"test": "flashrom", "code": 10}}},
  {"mac": "00:00:5E:00:53:04", "ip": "10.201.0.11"}]})")},
      {"duplicate_macs", raw(R"([{"mac": "02:00:00:01:02:03", "ip": "10.0.0.1"},
  {"mac": "02:00:00:01:02:03", "ip": "10.0.0.2"}])")},
      {"the_state_dump", raw(sim::DumpUnits(Segment(), 1))},
  };
}

// The commission run's input: the units (count less one, then for each its address in the pool
// and its faults and firmware), the plan's rows (count, then for each: which unit, name,
// address, mask, location and Target TX / Remote CH choice), one answer a probed address, then
// how many run at once less one, the rounds less one, the stop (3: none) and each reply's fate
// (0: on time, 7: lost, 6 | 8n: n times 25 ms late).
std::vector<Seed> CommissionRunSeeds() {
  constexpr std::uint8_t kNoLocation = 4;
  constexpr std::uint8_t kNoRadio = 0x3F;
  const auto row = [](std::uint8_t unit, std::uint8_t name, std::uint8_t ip) {
    return Bytes{unit, name, ip, 0, kNoLocation, kNoRadio};
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  // Three units at .11, .12 and .13; each renamed, one at a time.
  const Bytes renames = join({{2, 0, 0, 1, 0, 2, 0},
                              {3},
                              row(0, 1 + 4 * 1, 0),
                              row(1, 1 + 4 * 2, 0),
                              row(2, 1 + 4 * 3, 0),
                              {0, 0, 3}});
  // Unit 0 takes .12, which unit 1 leaves for .200, probed free; three at once.
  const auto chain = [&](std::uint8_t holderFaults, std::uint8_t rounds) {
    return join({{2, 0, 0, 1, holderFaults, 2, 0},
                 {3},
                 row(0, 0, 1 + 4 * 1),
                 row(1, 0, 3),
                 row(2, 1 + 4 * 7, 0),
                 {0},
                 {2, rounds, 3}});
  };
  // Units 0 and 1 swap their addresses: refused.
  const Bytes swap = join({{1, 0, 0, 1, 0}, {2}, row(0, 0, 1 + 4 * 1), row(1, 0, 1)});
  // A MAC no unit has, two rows for .200 (probed in use) and a malformed address.
  const Bytes clashes = join({{2, 0, 0, 1, 0, 2, 0},
                              {4},
                              row(3, 1, 0),
                              row(0, 0, 3),
                              row(1, 0, 3),
                              row(2, 0, 3 + 4 * 3),
                              {2}});
  // Four units answering late, a chain of two moves and two renames, two at once in up to
  // three rounds, replies lost and late, stopped at the 20th request.
  Bytes lossy = join({{3, 0, 0x18, 1, 0x28, 2, 0, 3, 0x08},
                      {4},
                      row(0, 0, 1 + 4 * 1),
                      row(1, 0, 3),
                      row(2, 1 + 4 * 4, 0),
                      row(3, 1 + 4 * 5, 0),
                      {0},
                      {1, 2, 0, 20}});
  for (int reply = 0; reply < 64; ++reply) {
    lossy.push_back(reply % 5 == 0 ? 7 : reply % 7 == 0 ? 6 | 8 * 4 : 0);
  }
  // The chain again, starting no more once the first job has ended, and abandoned half way.
  Bytes stopStarting = chain(0, 0);
  stopStarting.back() = 1;
  stopStarting.push_back(0);
  Bytes abandoned = chain(0, 0);
  abandoned.back() = 2;
  abandoned.insert(abandoned.end(), {0x00, 0x30});
  // An older unit and a newer one: new bands and channels, and two bands the older one cannot
  // take at once.
  const Bytes radio = join({{1, 0, 0x80, 1, 0},
                            {2},
                            {0, 0, 0, 0, kNoLocation, 1 | 8 * 0},
                            {1, 1 + 4 * 2, 0, 0, kNoLocation, 0 | 8 * 1},
                            {1, 0, 3}});
  return {{"renames", renames},
          {"bands_and_channels", radio},
          {"chain_to_a_free_address", chain(0, 0)},
          {"chain_holder_ignores_ip", chain(1, 1)},
          {"swap_refused", swap},
          {"stranger_and_clashes", clashes},
          {"lossy_late_stopped", lossy},
          {"stop_starting_after_one", stopStarting},
          {"abandoned", abandoned}};
}

}  // namespace

std::vector<Seed> SeedsFor(std::string_view target) {
  using SeedMaker = std::vector<Seed> (*)();
  static constexpr std::pair<std::string_view, SeedMaker> kMakers[] = {
      {"receive_frame", ReceiveFrameSeeds},
      {"wait_reply", WaitReplySeeds},
      {"readers", ReadersSeeds},
      {"search_sequence", SearchSeeds},
      {"setting_sequence", SettingSeeds},
      {"self_check", SelfCheckSeeds},
      {"sim_request", SimRequestSeeds},
      {"plan_reader", PlanReaderSeeds},
      {"firewall_walk", FirewallWalkSeeds},
      {"demultiplexer", DemultiplexerSeeds},
      {"sim_unit_file", SimUnitFileSeeds},
      {"commission_run", CommissionRunSeeds},
  };
  for (const auto& [name, make] : kMakers) {
    if (name == target) {
      return make();
    }
  }
  return {};
}

}  // namespace kzd::fuzz

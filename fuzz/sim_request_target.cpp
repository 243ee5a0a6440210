// The simulator's handling of any datagram that reaches its socket. Malformed datagrams are
// dropped without a trace; a request reaches only the units it addresses; every reply is a
// frame of the answering unit for the request's command and sender (decoys aside); a unit's
// address and mask stay usable; the verbose line and the state dump cope with any bytes.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include "frame_text.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "unit_file.h"
#include "unit_set.h"

namespace kzd::fuzz {

namespace {

using sim::Mac;

Mac UnitMac(std::size_t unit) {
  Mac mac{};
  std::copy(std::begin(kUnitMacs[unit]), std::end(kUnitMacs[unit]), mac.begin());
  return mac;
}

// Four units that between them carry every fault and both firmware forms.
sim::UnitSet MakeUnits() {
  std::vector<std::pair<sim::UnitState, sim::UnitFaults>> units(4);
  for (std::size_t i = 0; i < units.size(); ++i) {
    sim::UnitState& state = units[i].first;
    state.mac = UnitMac(i);
    state.ip = 0x0AC90000u + 11 + static_cast<std::uint32_t>(i);
    state.mask = 0xFFFFFF00u;
  }
  units[1].first.version = {'1', '.', '2', '2'};
  units[1].second.refuseCustomChWrite = true;
  units[1].second.ignoreIpWrite = true;
  units[2].second.refuseDeviceInfo = true;
  units[2].second.failSelfTest = sim::SelfTestFault{kCommandFlashRomTest, 0x0A};
  units[2].second.corruptChecksum = true;
  units[3].second.dropShare = 0.3;
  units[3].second.foreignFramesFirst = 2;
  units[3].second.replyDelayMs = 5;
  return sim::UnitSet(std::move(units), 7);
}

bool Addresses(const sim::Request& request, const Mac& unit) {
  return request.receiver == unit ||
         (request.receiver == kEveryUnitMac &&
          (request.command == kCommandSearch || request.command == kCommandDeviceInfo));
}

bool UsableMask(std::uint32_t mask) {
  const std::uint32_t inverted = ~mask;
  return mask != 0 && inverted != 0 && (inverted & (inverted + 1)) == 0;
}

void CheckReply(const sim::SimUnit& unit, const sim::Request& request,
                const std::vector<std::uint8_t>& bytes) {
  Check(bytes.size() >= kHeaderSize + kChecksumSize, "a reply holds a header and a checksum");
  const std::size_t n = (std::size_t{bytes[kOffsetLength]} << 8) | bytes[kOffsetLength + 1];
  Check(bytes.size() == kHeaderSize + n + kChecksumSize, "a reply is exactly its frame");
  Check(VerifyChecksum(bytes.data(), kHeaderSize + n) != unit.Faults().corruptChecksum,
        "a reply's checksum verifies unless the unit corrupts it on purpose");
  Check(std::equal(unit.State().mac.begin(), unit.State().mac.end(),
                   bytes.begin() + kOffsetSenderMac),
        "a reply comes from the answering unit");
  Check(bytes[kOffsetCommand] == request.command, "a reply answers the request's command");
  Check(bytes[kOffsetKind] == kKindAccepted || bytes[kOffsetKind] == sim::kKindRefused,
        "a reply accepts or refuses");
}

void CheckDatagram(sim::UnitSet& units, std::span<const std::uint8_t> datagram) {
  std::vector<sim::UnitState> before;
  for (std::size_t i = 0; i < units.Size(); ++i) {
    before.push_back(units.Unit(i).State());
  }
  const std::optional<sim::Request> request = sim::ParseRequest(datagram);
  const sim::SetOutcome outcome = units.Handle(datagram);
  Check(outcome.wellFormed == request.has_value(), "only a well-formed frame is a request");

  const std::string line = sim::DescribeFrame(datagram);
  Check(!line.empty() &&
            std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }),
        "the verbose line is printable");

  std::vector<std::size_t> replies(units.Size(), 0);
  for (const sim::OutgoingReply& out : outcome.replies) {
    Check(out.unit < units.Size() && request.has_value(), "replies answer requests");
    const sim::SimUnit& unit = units.Unit(out.unit);
    Check(Addresses(*request, unit.State().mac), "only an addressed unit answers");
    CheckReply(unit, *request, out.reply.bytes);
    Check(out.reply.delayMs == unit.Faults().replyDelayMs, "a reply keeps its unit's delay");
    ++replies[out.unit];
  }
  for (std::size_t i = 0; i < units.Size(); ++i) {
    const sim::SimUnit& unit = units.Unit(i);
    Check(replies[i] <= 1 + static_cast<std::size_t>(unit.Faults().foreignFramesFirst),
          "one reply per request, decoys aside");
    const sim::UnitState& state = unit.State();
    if (!request || !Addresses(*request, state.mac)) {
      Check(state.requestCounts == before[i].requestCounts && state.ip == before[i].ip &&
                state.mask == before[i].mask && state.name == before[i].name,
            "a unit not addressed is untouched");
    }
    Check(UsableMask(state.mask), "a unit's mask stays contiguous");
    const std::uint32_t first = state.ip >> 24;
    Check(first != 0 && first != 127 && first < 224, "a unit's address stays usable");
  }
}

// What a unit keeps of the requests written to it, as the state dump writes it.
auto StoredValues(const sim::UnitState& state) {
  return std::tie(state.name, state.ip, state.mask, state.location, state.targetTx, state.bandCode,
                  state.remoteCh, state.customCh);
}

bool StoredValuesChanged(const sim::UnitSet& units, const sim::UnitSet& initial) {
  for (std::size_t i = 0; i < units.Size(); ++i) {
    if (StoredValues(units.Unit(i).State()) != StoredValues(initial.Unit(i).State())) {
      return true;
    }
  }
  return false;
}

// Tests read what the units hold through the state dump: it must parse whatever was written.
void CheckStateDump(const sim::UnitSet& units) {
  sim::UnitFile file;
  std::string error;
  const bool parsed = sim::ParseUnitFile(sim::DumpUnits(units, 7), file, error);
  if (!parsed) {
    std::fprintf(stderr, "fuzz: %s\n", error.c_str());
  }
  Check(parsed, "the state dump parses");
  Check(file.units.size() == units.Size(), "the state dump holds every unit");
}

}  // namespace

int FuzzSimRequest(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  sim::UnitSet units = MakeUnits();
  while (!input.Empty()) {
    const FuzzItem item = input.NextItem();
    if (item.kind == FuzzItem::Kind::kDatagram) {
      CheckDatagram(units, item.bytes);
    }
  }
  // The dump of the units as they start is checked once; after that, only when a write
  // changed what a unit keeps (a dump and its parse cost more than the rest of an input).
  static const sim::UnitSet initial = [] {
    sim::UnitSet first = MakeUnits();
    CheckStateDump(first);
    return first;
  }();
  if (StoredValuesChanged(units, initial)) {
    CheckStateDump(units);
  }
  return 0;
}

}  // namespace kzd::fuzz

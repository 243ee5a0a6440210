// Up to sixteen units' links on the one port at once, their channels fed with whatever the
// input puts on the port: replies and refusals in any order, duplicated, late, garbled, for
// another PC, from MACs of no unit, too short to name a sender. A datagram reaches only the
// channel of the unit that sent it; every datagram a unit sent is in its channel, was taken
// by its link or was drained by its next send; the rest is dropped and counted; a channel is
// readable exactly while it holds input; and every wait ends, by a reply or its deadline.
#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <memory>

#include "fake_deadline.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "listed_unit.h"
#include "scripted_port.h"
#include "unit_channels.h"
#include "unit_link.h"

namespace kzd::fuzz {

namespace {

using Mac = std::array<std::uint8_t, kMacSize>;

constexpr Mac kPc = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr Mac kOtherPc = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
constexpr std::size_t kMaxUnits = 16;
// Below a channel's limit, so no unit's datagram is dropped for a full channel.
constexpr long kMaxSentPerUnit = static_cast<long>(UnitChannels::kMaxQueued) - 4;

struct Unit {
  Unit(UnitChannels& hub, const Mac& unitMac, std::uint32_t ip)
      : mac(unitMac), channel(hub.Open(mac)), link(*channel) {
    link.SetPcSide(kPc, "", "");
    test::AddressTarget(link, mac, ip);
    link.UseDeadlineTimer(deadline);
    link.ObserveDatagrams([this](DatagramVerdict, const CommPacket& frame) {
      Check(std::equal(mac.begin(), mac.end(), frame.SenderMac().begin()),
            "a datagram reaches only the channel of the unit that sent it");
      ++observed;
    });
  }

  bool Readable() const {
    pollfd entry{channel->ReadableDescriptor(), POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
  }

  Mac mac;
  std::unique_ptr<UnitChannel> channel;
  test::FakeDeadline deadline;
  UnitLink link;
  long sent = 0;      // datagrams put on the port in this unit's name
  long taken = 0;     // of those, read from the port by the demultiplexer
  long observed = 0;  // judged by the unit's link
  long drained = 0;   // thrown away by the unit's own sends
  int waits = 0;
  int ended = 0;
};

class Segment {
 public:
  Segment(FuzzInput& input, std::size_t count) : input_(input), port_(kPc), hub_(port_) {
    for (std::size_t i = 0; i < count; ++i) {
      const Mac mac = {0x00, 0x00, 0x5E, 0x00, 0x53, static_cast<std::uint8_t>(0x20 + i)};
      units_.push_back(std::make_unique<Unit>(hub_, mac, htonl(0x0AC90020u + i)));
    }
  }

  void Step() {
    switch (input_.Byte() % 8) {
      case 0:
      case 1:
        UnitReply();
        break;
      case 2:
        if (!owners_.empty() && (owners_.back() < 0 || Room(*units_[owners_.back()]))) {
          Put(last_, owners_.back());
        }
        break;
      case 3:
        Foreign();
        break;
      case 4:
        Garbled();
        break;
      case 5:
        StartWait(PickUnit());
        break;
      case 6:
        HostRound();
        break;
      default:
        PickUnit().deadline.Expire();
        break;
    }
    CheckEveryChannel();
  }

  // The host serves what is readable until nothing moves, then every deadline passes.
  void Finish() {
    for (std::size_t round = 0; round < 4 * kMaxUnits * UnitChannels::kMaxQueued; ++round) {
      const long before = Progress();
      HostRound();
      CheckEveryChannel();
      if (Progress() == before) {
        break;
      }
    }
    for (auto& unit : units_) {
      unit->deadline.Expire();
      CheckEveryChannel();
    }
    for (const auto& unit : units_) {
      Check(!unit->link.Waiting() && unit->ended == unit->waits,
            "every wait ends, with a reply or at its deadline");
    }
  }

 private:
  Unit& PickUnit() { return *units_[input_.Byte() % units_.size()]; }
  static bool Room(const Unit& unit) { return unit.sent < kMaxSentPerUnit; }

  void Put(std::vector<std::uint8_t> datagram, int owner) {
    if (owner >= 0) {
      ++units_[owner]->sent;
    }
    last_ = datagram;
    owners_.push_back(owner);
    port_.waiting.push_back(std::move(datagram));
  }

  int IndexOf(const Unit& unit) const {
    for (std::size_t i = 0; i < units_.size(); ++i) {
      if (units_[i].get() == &unit) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  std::vector<std::uint8_t> FrameOf(const Unit& unit) {
    const std::uint8_t choice = input_.Byte();
    const std::uint8_t command = choice & 1 ? std::uint8_t{kCommandName} : input_.Byte();
    const std::uint8_t kind = choice & 2 ? std::uint8_t{kKindAccepted} : input_.Byte();
    const std::vector<std::uint8_t> data =
        choice & 4 ? std::vector<std::uint8_t>{0xFF} : input_.Bytes(input_.Byte() % 32);
    return EncodeFrame(unit.mac, choice & 8 ? kOtherPc : kPc, kind, command, data);
  }

  void UnitReply() {
    Unit& unit = PickUnit();
    if (Room(unit)) {
      Put(FrameOf(unit), IndexOf(unit));
    }
  }

  // A unit's frame with a byte changed behind the sender, or cut short behind it.
  void Garbled() {
    Unit& unit = PickUnit();
    if (!Room(unit)) {
      return;
    }
    std::vector<std::uint8_t> frame = FrameOf(unit);
    const std::size_t keep = kOffsetSenderMac + kMacSize;
    const std::size_t at = keep + input_.Byte() % (frame.size() - keep);
    if (input_.Byte() & 1) {
      frame.resize(at);
    } else {
      frame[at] ^= 1 + input_.Byte() % 255;
    }
    Put(std::move(frame), IndexOf(unit));
  }

  // From a MAC no unit has, or too short to name a sender at all.
  void Foreign() {
    const std::uint8_t choice = input_.Byte();
    if (choice & 1) {
      Put(input_.Bytes(choice / 2 % (kOffsetSenderMac + kMacSize)), -1);
      return;
    }
    const Mac stranger = {
        choice & 2 ? std::uint8_t{0x02} : std::uint8_t{0x00}, 0x00, 0x5E, 0x00, 0x53,
        static_cast<std::uint8_t>(0x80 | input_.Byte())};
    Put(EncodeFrame(stranger, kPc, kKindAccepted, kCommandName, std::vector<std::uint8_t>{0xFF}),
        -1);
  }

  void StartWait(Unit& unit) {
    if (unit.link.Waiting()) {
      return;
    }
    const std::size_t pending = unit.channel->Pending();
    const long taken = unit.taken;
    const long observed = unit.observed;
    const std::uint8_t name[kNameSize] = {'S', 'T', 'A', 'G', 'E'};
    ++unit.waits;
    Check(unit.link.SendNameWrite(name), "a unit's request leaves through the port");
    Account();
    Check(unit.channel->Pending() == 0, "a send drains its own unit's channel");
    unit.drained += static_cast<long>(pending) + (unit.taken - taken) - (unit.observed - observed);
    unit.link.ReadNameWriteReply([&unit](bool) { ++unit.ended; });
  }

  // What the host's poll loop does: read the port, wake the waits whose channels are readable.
  void HostRound() {
    hub_.Pump();
    for (auto& unit : units_) {
      if (unit->deadline.Armed() && unit->Readable()) {
        unit->deadline.Arrive();
      }
    }
  }

  long Progress() const {
    long progress = port_.taken;
    for (const auto& unit : units_) {
      progress += unit->observed + unit->ended;
    }
    return progress;
  }

  // Whose datagrams the demultiplexer has read from the port so far.
  void Account() {
    for (; accounted_ < port_.taken; ++accounted_) {
      const int owner = owners_[accounted_];
      owner < 0 ? ++foreignTaken_ : ++units_[owner]->taken;
    }
  }

  void CheckEveryChannel() {
    Account();
    Check(hub_.Dropped() == foreignTaken_,
          "what no unit sent is dropped and counted, and nothing a unit sent");
    for (const auto& unit : units_) {
      Check(unit->taken ==
                unit->observed + unit->drained + static_cast<long>(unit->channel->Pending()),
            "what a unit sent is in its channel, taken by its link or drained by its send");
      Check(unit->Readable() == (unit->channel->Pending() > 0),
            "a channel is readable exactly while it holds input");
      Check(!unit->link.Waiting() || unit->deadline.Armed(),
            "a pending wait has its deadline armed");
    }
  }

  FuzzInput& input_;
  test::ScriptedPort port_;
  UnitChannels hub_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::vector<int> owners_;  // per datagram put on the port: its unit, or -1
  std::vector<std::uint8_t> last_;
  long accounted_ = 0;
  long foreignTaken_ = 0;
};

}  // namespace

int FuzzDemultiplexer(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  Segment segment(input, 1 + input.Byte() % kMaxUnits);
  while (!input.Empty()) {
    segment.Step();
  }
  segment.Finish();
  return 0;
}

}  // namespace kzd::fuzz

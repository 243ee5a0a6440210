// Many units' settings on one simulated timeline: simulated units behind the PC's one socket,
// a host loop that fires the runner's timers and reads that socket, and the units listed as a
// search leaves them. No socket, no root, no wall time. Header only: the users link kzd_sim
// and kzd_commission themselves.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_text.h"
#include "ansi_text.h"
#include "datagram_port.h"
#include "fake_clock.h"
#include "fake_deadline.h"
#include "memory_device_list_view.h"
#include "setting_runner.h"
#include "simulated_timeline.h"
#include "unit_link.h"
#include "unit_set.h"
#include "unit_texts.h"

namespace kzd::test {

// The PC's one socket on a segment of simulated units, on the test's timeline: a unicast
// request reaches only the unit that has the address, and a reply waits from the time the
// unit's delay (none unless set) brings it.
class SimPort final : public DatagramPort {
 public:
  SimPort(sim::UnitSet segment, SimulatedTimeline& timeline)
      : units(std::move(segment)),
        timeline_(timeline),
        descriptor_(timeline.NewDescriptor([this] { return Arrived() != waiting_.end(); })) {}
  ~SimPort() override { timeline_.CloseDescriptor(descriptor_); }
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;

  int SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) override {
    ++sent;
    std::array<std::uint8_t, kMacSize> receiver{};
    std::copy_n(frame + kOffsetReceiverMac, kMacSize, receiver.begin());
    receivers.push_back(receiver);
    WriteChecksum(frame, length);
    const std::size_t count = static_cast<std::size_t>(length) + kChecksumSize;
    for (const sim::OutgoingReply& reply : units.Handle({frame, count}).replies) {
      if (deaf[reply.unit] > 0) {
        --deaf[reply.unit];
        ++lost[reply.unit];
        continue;
      }
      const std::optional<int> lateMs = fate ? fate(reply.unit) : std::optional<int>(0);
      if (!lateMs) {
        ++lost[reply.unit];
        continue;
      }
      if (route.mode != kDestinationOneUnit ||
          units.Unit(reply.unit).State().ip == ntohl(route.address)) {
        const long long due = timeline_.NowUs() + (reply.reply.delayMs + *lateMs) * 1000LL;
        waiting_.push_back({due, reply.reply.bytes});
        timeline_.WakeAt(due);
      }
    }
    return static_cast<int>(count);
  }
  int ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) override {
    buffer.fill(0);
    const auto arrived = Arrived();
    if (arrived == waiting_.end()) {
      return kResultTimeout;
    }
    const std::vector<std::uint8_t> bytes = std::move(arrived->bytes);
    waiting_.erase(arrived);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    adapter = 0;
    return static_cast<int>(bytes.size());
  }
  int Descriptor() const override { return descriptor_; }

  sim::UnitSet units;
  // By unit: how many of its next replies are lost, and how many were.
  std::map<std::size_t, int> deaf;
  std::map<std::size_t, int> lost;
  // When set, asked for each reply `deaf` lets through, by unit: lost (none), or how many
  // milliseconds later than the unit's own delay it arrives.
  std::function<std::optional<int>(std::size_t unit)> fate;
  int sent = 0;                                               // requests, all units together
  std::vector<std::array<std::uint8_t, kMacSize>> receivers;  // of every request, in order

 private:
  struct InFlight {
    long long due;
    std::vector<std::uint8_t> bytes;
  };
  // The earliest reply that has arrived (the earliest sent on a tie), else waiting_.end().
  std::vector<InFlight>::iterator Arrived() {
    auto first = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->due <= timeline_.NowUs() && (first == waiting_.end() || it->due < first->due)) {
        first = it;
      }
    }
    return first;
  }

  SimulatedTimeline& timeline_;
  int descriptor_;
  std::vector<InFlight> waiting_;
};

// A host loop on a simulated timeline: it fires the step timers and deadlines as they fall due
// and reads the port when replies arrive. With units that answer at once, a reply wait that
// arms its deadline is one whose reply was lost: the deadline then simply expires.
class VirtualLoop final : public SettingHost {
 public:
  std::unique_ptr<StepTimer> NewStepTimer(std::function<void(int id)> fire) override {
    const int timer = timersMade++;
    return std::make_unique<FakeClock>(timeline, [this, timer, fire](int id) {
      steps.push_back({timer, timeline.NowUs() / 1000, id});
      fire(id);
    });
  }
  std::unique_ptr<DeadlineTimer> NewDeadline() override {
    return std::make_unique<Deadline>(*this);
  }
  void WatchPort(int descriptor, std::function<void()> readable) override {
    timeline.Unwatch(port_);
    if (descriptor >= 0) {
      port_ = timeline.Watch(descriptor, std::move(readable));
    }
  }

  // Fires the earliest due timer, until `done` says so or nothing is armed. False when it
  // stopped because nothing was armed.
  bool RunUntil(const std::function<bool()>& done) { return timeline.RunUntil(done); }

  struct Step {
    int timer;  // the step timers in the order they were made
    long long at;
    int id;
  };

  SimulatedTimeline timeline;
  int deadlinesAlive = 0;
  int mostDeadlinesAlive = 0;
  int timersMade = 0;
  std::vector<Step> steps;

 private:
  // A deadline of the timeline that counts how many are alive at once.
  class Deadline final : public DeadlineTimer {
   public:
    explicit Deadline(VirtualLoop& loop) : loop_(loop), deadline_(loop.timeline) {
      loop_.mostDeadlinesAlive = std::max(loop_.mostDeadlinesAlive, ++loop_.deadlinesAlive);
    }
    ~Deadline() override { --loop_.deadlinesAlive; }
    void Arm(long microseconds, int descriptor, std::function<void()> readable,
             std::function<void()> expired) override {
      deadline_.Arm(microseconds, descriptor, std::move(readable), std::move(expired));
    }
    void Cancel() override { deadline_.Cancel(); }

   private:
    VirtualLoop& loop_;
    FakeDeadline deadline_;
  };

  SimulatedTimeline::Handle port_ = -1;
};

// Every unit of `units` in comm's records and as a row of `list`, with the cells a search
// shows, as the search that found them on the PC side `pcMac` (10.201.0.1) leaves them.
inline void ListAsSearched(const sim::UnitSet& units,
                           const std::array<std::uint8_t, kMacSize>& pcMac, UnitLink& comm,
                           MemoryDeviceListView& list) {
  comm.SetPcSide(pcMac, "10.201.0.1", "10.201.0.255");
  for (std::size_t i = 0; i < units.Size(); ++i) {
    const sim::UnitState& state = units.Unit(i).State();
    DeviceNode node;
    std::copy(state.name.begin(), state.name.end(), node.name);
    std::copy(state.mac.begin(), state.mac.end(), node.unitMac);
    node.ipAddress = htonl(state.ip);
    node.subnetMask = htonl(state.mask);
    node.location = state.location;
    node.targetTx = state.targetTx;
    node.bandCode = state.bandCode;
    node.remoteCh = state.remoteCh;
    node.customCh = state.customCh;
    std::copy(state.version.begin(), state.version.end(), node.version);
    std::copy(pcMac.begin(), pcMac.end(), node.pcMac);
    std::snprintf(node.pcAddress, sizeof node.pcAddress, "10.201.0.1");
    std::snprintf(node.pcBroadcast, sizeof node.pcBroadcast, "10.201.0.255");
    comm.Devices().Append(node);
    DeviceNode& listed = *comm.Devices().Tail();
    listed.newFirmware = IsNewFirmware(listed.version);
    const int row = listed.number;
    list.InsertRow(row);
    list.SetCellText(row, kColumnName, WideFromAnsi(listed.name, sizeof listed.name));
    list.SetCellText(row, kColumnMac, WideFromAscii(MacText(listed.unitMac)));
    list.SetCellText(row, kColumnIp, WideFromAscii(DottedText(listed.ipAddress)));
    list.SetCellText(row, kColumnMask, WideFromAscii(DottedText(listed.subnetMask)));
    const std::array<std::wstring, 4> cells = DeviceInfoCells(listed);
    for (int cell = 0; cell < 4; ++cell) {
      list.SetCellText(row, kColumnLocation + cell, cells[static_cast<std::size_t>(cell)]);
    }
  }
}

}  // namespace kzd::test

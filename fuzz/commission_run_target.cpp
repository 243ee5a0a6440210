// A venue plan checked against the simulated units a search listed, then written by the
// setting runner over their one socket on a simulated clock. The input chooses the units
// (addresses from a small pool, so clashes, swaps and rings are common, and faults), the plan's
// rows, the probe's answers, how many run at once and how often, each reply's fate (on time,
// late, lost) and where the run is stopped. The rules are checked against what the input asked
// for and what the simulated units hold, not against the code's own computations:
//
// The check of the plan
// - a row naming a MAC no unit answered with, a malformed address or a mask that is not
//   contiguous is refused;
// - each row is refused or planned, never both, and the planned ones come in the plan's order
//   with the values their cells ask for (an empty cell: the unit's own);
// - no two planned units move to the same address;
// - the probe is asked only about new addresses no listed unit holds, each once; a row whose
//   probe did not say free is refused, and a unit moving to an address no listed unit holds
//   was probed free;
// and, for a plan with no refusal (the only kind anything is written for):
// - no unit moves to an address a listed unit keeps;
// - each unit waits for exactly the units whose address it takes, and that order has no ring.
//
// The run
// - no two units ever hold the same address at once;
// - no more units run at once than allowed;
// - each job's end is told at most once, never after the run's end, which is told exactly
//   once; with no stop and no abandon, every job's end is told;
// - nothing is sent to a unit without a job, and such units keep their settings;
// - a unit is written only after every job it waits for has ended, completed;
// - after the stop predicate has said stop, and after the run's end, nothing more is sent;
// - a job told completed has its unit holding its name, address and mask;
// - progress is told within 0 to 100, only of jobs that have not ended;
// - a second Start does nothing;
// - with every reply on time, no fault and no stop, every job completes;
// - the run ends by itself and leaves nothing armed.
#include <arpa/inet.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "address_text.h"
#include "echo_reply_match.h"
#include "fuzz_input.h"
#include "fuzz_targets.h"
#include "plan_check.h"
#include "plan_reader.h"
#include "setting_runner.h"
#include "setting_timeline.h"
#include "value_names.h"

namespace kzd::fuzz {

namespace {

using Mac = std::array<std::uint8_t, kMacSize>;

constexpr Mac kPc = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::size_t kMaxUnits = 5;
constexpr std::size_t kMaxRows = 6;
// The addresses units hold and plans name: 10.201.0.11 to .18.
constexpr std::uint32_t kPoolStart = 0x0AC9000B;
constexpr std::uint32_t kPoolSize = 8;
// Far more than the slowest run takes: five units one at a time, three rounds each, every
// reply lost.
constexpr int kMaxSteps = 400000;

// The cells a plan row may carry beyond the pool's addresses: a free address, another subnet,
// the broadcast address, malformed and impossible ones.
constexpr const char* kOddAddresses[] = {"10.201.0.200", "10.201.1.11", "10.201.0.255",
                                         "10.201.0",     "0.0.0.0",     "10.201.0.300"};
constexpr const char* kMasks[] = {"255.255.255.0", "255.255.0.0", "255.0.255.0"};
constexpr const char* kLocations[] = {"Japan", "japan", "Mars", "Europe"};
constexpr const char* kTargetTx[] = {"WM", "WL,WM", "WH", "CE3338", "XX", "WL,WH,1.2G"};
constexpr const char* kRemoteCh[] = {"CH19", "CH14,CH24", "default", "CH99"};

Mac UnitMac(std::size_t index) {
  return {0x00, 0x00, 0x5E, 0x00, 0x53, static_cast<std::uint8_t>(0x31 + index)};
}

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
  return text;
}

std::string NameOf(const sim::UnitState& state) {
  return Trimmed(std::string(state.name.begin(), state.name.end()));
}

std::string Narrow(const std::wstring& wide) {
  std::string text;
  for (const wchar_t c : wide) {
    text += static_cast<char>(c);
  }
  return text;
}

// Four decimal octets, else none.
std::optional<std::uint32_t> HostOrder(const std::string& dotted) {
  in_addr address{};
  if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
    return std::nullopt;
  }
  return ntohl(address.s_addr);
}

// One row as the input asked for it: what each cell says, as the generator knows it.
struct AskedRow {
  int line = 0;
  std::optional<std::size_t> unit;  // none: a MAC no unit has
  Mac mac{};
  bool nameCell = false;
  std::optional<std::string> name;  // set only for names taken as they stand
  std::optional<std::uint32_t> ip;  // set only for well-formed addresses
  bool ipCell = false;
  std::optional<std::uint32_t> mask;
  bool maskCell = false;
};

class CommissionRun {
 public:
  explicit CommissionRun(FuzzInput& input) : input_(input) {}

  void Run() {
    MakeUnits();
    const std::string text = PlanText();
    const Plan plan = ReadPlan(text);
    Check(plan.refusals.empty() && plan.rows.size() == asked_.size(),
          "a plan of well-formed rows, one a unit, is read whole");
    std::optional<PlanCheck> checked;
    CheckPlan(
        plan, comm_,
        [this](const std::vector<std::uint32_t>& addresses,
               std::function<void(std::vector<int>)> done) { Probe(addresses, std::move(done)); },
        list_, [&checked](PlanCheck check) { checked = std::move(check); });
    Check(checked.has_value(), "a plan's check ends once the probe has answered");
    CheckThePlan(*checked);
    if (checked->refusals.empty()) {
      RunThePlan(*checked);
    }
  }

 private:
  const sim::UnitState& Initial(std::size_t unit) const { return initial_[unit]; }

  void MakeUnits() {
    // A unit's deadline holds back the reply its channel has once the run is to stop, until
    // the runner's sweep ends the run: served as kzd01ctl's poll loop serves it.
    loop_.timeline.tie = test::SimulatedTimeline::Tie::kOnePassEach;
    const std::size_t count = 1 + input_.Byte() % kMaxUnits;
    std::vector<std::pair<sim::UnitState, sim::UnitFaults>> units;
    std::set<std::uint32_t> taken;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t slot = input_.Byte() % kPoolSize;
      while (taken.count(slot) != 0) {
        slot = (slot + 1) % kPoolSize;
      }
      taken.insert(slot);
      sim::UnitState state;
      state.mac = UnitMac(i);
      const std::string name = "UNIT " + std::to_string(31 + i);
      std::copy(name.begin(), name.end(), state.name.begin());
      state.ip = kPoolStart + slot;
      state.mask = 0xFFFFFF00;
      const std::uint8_t choice = input_.Byte();
      if ((choice & 0x80) != 0) {
        // Older firmware: a band code for a radio plan, one Target TX band.
        state.version = {'1', '.', '2', '2'};
        state.location = 0;
        state.bandCode = 101;
        state.remoteCh = 0x02;
      } else {
        state.location = kLocationJapan;
        state.targetTx = 0x01;
        state.remoteCh = kRemoteCh14;
      }
      sim::UnitFaults faults;
      faults.ignoreIpWrite = (choice & 0x07) == 1;
      faults.ignoreMaskWrite = (choice & 0x07) == 2;
      faults.replyDelayMs = (choice & 0x08) != 0 ? 40 * ((choice >> 4) & 0x07) : 0;
      faulty_ = faulty_ || faults != sim::UnitFaults{};
      units.emplace_back(state, faults);
      initial_.push_back(state);
    }
    port_ = std::make_unique<test::SimPort>(sim::UnitSet(std::move(units), 1), loop_.timeline);
    test::ListAsSearched(port_->units, kPc, comm_, list_);
  }

  std::string PlanText() {
    std::string text = "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH\n";
    const std::size_t rows = input_.Byte() % (kMaxRows + 1);
    std::set<Mac> named;
    for (std::size_t r = 0; r < rows; ++r) {
      AskedRow row;
      const std::uint8_t which = input_.Byte();
      if (which % (initial_.size() + 1) < initial_.size()) {
        row.unit = which % (initial_.size() + 1);
        row.mac = UnitMac(*row.unit);
      } else {
        row.mac = {0x00, 0x00, 0x5E, 0x00, 0x53, static_cast<std::uint8_t>(0x70 | (which & 0x0F))};
      }
      // One row a unit: the reader refuses a second one before any check.
      const std::uint8_t nameChoice = input_.Byte();
      const std::uint8_t ipChoice = input_.Byte();
      const std::uint8_t maskChoice = input_.Byte();
      const std::uint8_t locationChoice = input_.Byte();
      const std::uint8_t radioChoice = input_.Byte();
      if (!named.insert(row.mac).second) {
        continue;
      }
      std::string nameCell;
      switch (nameChoice % 4) {
        case 1:
          nameCell = "ROOM " + std::to_string(nameChoice / 4 % 10);
          row.name = nameCell;
          break;
        case 2:
          nameCell = row.unit ? NameOf(Initial(*row.unit)) : "UNIT 99";
          row.name = nameCell;
          break;
        case 3:
          nameCell = nameChoice & 0x80 ? "a lower case name" : "A NAME FAR TOO LONG FOR IT";
          break;
        default:
          break;
      }
      std::string ipCell;
      if (ipChoice % 4 == 1 || ipChoice % 4 == 2) {
        const std::uint32_t address = kPoolStart + ipChoice / 4 % kPoolSize;
        ipCell = DottedText(htonl(address));
        row.ip = address;
      } else if (ipChoice % 4 == 3) {
        ipCell = kOddAddresses[ipChoice / 4 % std::size(kOddAddresses)];
        row.ip = HostOrder(ipCell);
      }
      row.nameCell = !nameCell.empty();
      row.ipCell = !ipCell.empty();
      std::string maskCell;
      if (maskChoice % 4 != 0) {
        maskCell = kMasks[maskChoice % 4 - 1];
        if (maskChoice % 4 != 3) {
          row.mask = HostOrder(maskCell);  // the third is not contiguous
        }
      }
      row.maskCell = !maskCell.empty();
      const std::string locationCell =
          locationChoice % 8 < std::size(kLocations) ? kLocations[locationChoice % 8] : "";
      const std::size_t tx = radioChoice % 8;
      const std::size_t remote = radioChoice / 8 % 8;
      const std::string txCell = tx < std::size(kTargetTx) ? kTargetTx[tx] : "";
      const std::string remoteCell = remote < std::size(kRemoteCh) ? kRemoteCh[remote] : "";
      row.line = static_cast<int>(asked_.size()) + 2;
      text += nameCell + "," + MacText(row.mac) + "," + ipCell + "," + maskCell + "," +
              locationCell + ",\"" + txCell + "\",\"" + remoteCell + "\"\n";
      asked_.push_back(row);
    }
    return text;
  }

  void Probe(const std::vector<std::uint32_t>& addresses,
             std::function<void(std::vector<int>)> done) {
    Check(probed_.empty(), "the new addresses are probed all at once");
    std::vector<int> results;
    for (const std::uint32_t address : addresses) {
      const std::uint8_t choice = input_.Byte() % 4;
      const int result = choice == 2 ? kProbeInUse : choice == 3 ? kProbeImpossible : kProbeFree;
      Check(probed_.emplace(ntohl(address), result).second, "each address is probed once");
      results.push_back(result);
    }
    done(std::move(results));
  }

  // The listed unit holding `address` (host order), if any.
  std::optional<std::size_t> Holder(std::uint32_t address) const {
    for (std::size_t unit = 0; unit < initial_.size(); ++unit) {
      if (initial_[unit].ip == address) {
        return unit;
      }
    }
    return std::nullopt;
  }

  static std::size_t UnitIndex(const DeviceNode* node) {
    return static_cast<std::size_t>(node->unitMac[kMacSize - 1] - 0x31);
  }

  void CheckThePlan(const PlanCheck& check) {
    Check(check.refusals.size() == check.refusedRows.size(), "each refusal is told in parts too");
    std::set<int> refused;
    for (std::size_t i = 0; i < check.refusedRows.size(); ++i) {
      const RowRefusal& refusal = check.refusedRows[i];
      refused.insert(refusal.row);
      Check(check.refusals[i] ==
                "line " + std::to_string(refusal.row) + ", " + refusal.mac + ": " + refusal.message,
            "a refusal names its line and MAC");
    }
    std::size_t next = 0;
    for (const AskedRow& row : asked_) {
      if (!row.unit) {
        Check(refused.count(row.line) != 0, "a row naming a MAC no unit has is refused");
        continue;
      }
      if (refused.count(row.line) != 0) {
        continue;
      }
      Check(!row.ipCell || row.ip, "a row with a malformed address is refused");
      Check(!row.maskCell || row.mask, "a row with a mask that is not contiguous is refused");
      Check(next < check.units.size() && UnitIndex(check.units[next].unit) == *row.unit,
            "the rows not refused are planned, in the plan's order");
      const PlannedUnit& planned = check.units[next++];
      const sim::UnitState& unit = Initial(*row.unit);
      Check(planned.values.newIp == row.ip.value_or(unit.ip),
            "a planned unit gets the address its row asks for, else its own");
      Check(planned.values.newMask == row.mask.value_or(unit.mask),
            "a planned unit gets the mask its row asks for, else its own");
      Check((row.nameCell && !row.name) ||
                Trimmed(Narrow(planned.values.newName)) == row.name.value_or(NameOf(unit)),
            "a planned unit gets the name its row asks for, else its own");
      const std::uint32_t address = planned.values.newIp;
      if (address != unit.ip && !Holder(address)) {
        const auto probe = probed_.find(address);
        Check(probe != probed_.end() && probe->second == kProbeFree,
              "a unit moving to an address no listed unit holds was probed free");
      }
    }
    Check(next == check.units.size(), "only rows not refused are planned");
    std::set<std::uint32_t> planned;
    for (const PlannedUnit& unit : check.units) {
      Check(planned.insert(unit.values.newIp).second, "no two planned units share a new address");
    }
    for (const auto& [address, result] : probed_) {
      Check(!Holder(address), "no address a listed unit holds is probed");
      bool asked = false;
      for (const AskedRow& row : asked_) {
        if (row.unit && row.ip == address && Initial(*row.unit).ip != address) {
          asked = true;
          Check(result == kProbeFree || refused.count(row.line) != 0,
                "a row whose probe did not say free is refused");
        }
      }
      Check(asked, "only a row's new address is probed");
    }
    if (check.refusals.empty()) {
      CheckTheOrder(check);
    }
  }

  // Who moves where in a plan with no refusal: nobody takes an address that is kept, each unit
  // waits for the holder of its new address, and the waits end somewhere.
  void CheckTheOrder(const PlanCheck& check) {
    std::vector<std::size_t> holderOf(check.units.size(), check.units.size());
    for (std::size_t i = 0; i < check.units.size(); ++i) {
      const PlannedUnit& planned = check.units[i];
      const std::size_t unit = UnitIndex(planned.unit);
      const std::optional<std::size_t> holder = Holder(planned.values.newIp);
      std::vector<std::size_t> waits;
      if (holder && *holder != unit) {
        const auto moving = std::find_if(check.units.begin(), check.units.end(), [&](auto& p) {
          return UnitIndex(p.unit) == *holder && p.values.newIp != Initial(*holder).ip;
        });
        Check(moving != check.units.end(), "no unit moves to an address a listed unit keeps");
        holderOf[i] = static_cast<std::size_t>(moving - check.units.begin());
        waits.push_back(holderOf[i]);
      }
      Check(planned.after == waits, "a unit waits for exactly the unit whose address it takes");
    }
    // Each unit has at most one holder to wait for: following them from any unit must end.
    for (std::size_t start = 0; start < check.units.size(); ++start) {
      std::size_t at = start;
      for (std::size_t hops = 0; at < check.units.size(); ++hops) {
        Check(hops < check.units.size(), "the units' waits form no ring");
        at = holderOf[at];
      }
    }
  }

  void RunThePlan(const PlanCheck& check) {
    const PlanJobs planJobs = JobsOf(check);
    const std::vector<SettingJob>& jobs = planJobs.jobs;
    for (const SettingJob& job : jobs) {
      jobUnits_.insert(UnitIndex(job.unit));
    }
    const int maxJobs = 1 + input_.Byte() % 4;
    const int rounds = 1 + input_.Byte() % 3;
    // How the run is stopped: the stop predicate says so after so many requests or so many
    // ends told, perhaps with the host asking it at every step as kzd01ctl's loop does on a
    // signal; StopStarting after so many ends; Abandon at a step; or not at all.
    const std::uint8_t stopChoice = input_.Byte();
    const std::optional<int> stopAtSend =
        stopChoice % 4 == 0 ? std::optional<int>(input_.Byte()) : std::nullopt;
    const bool stopOnEnds = (stopChoice & 0x04) != 0;
    const bool hostChecksStop = (stopChoice & 0x08) != 0;
    const std::uint8_t stopStartingAfter = stopChoice % 4 == 1 ? 1 + input_.Byte() % 4 : 0;
    const int abandonAtStep = stopChoice % 4 == 2 ? 1 + input_.Word() : 0;
    bool late = false;
    port_->fate = [this, &late](std::size_t) -> std::optional<int> {
      const std::uint8_t choice = input_.Byte();
      if (choice % 8 == 7) {
        return std::nullopt;
      }
      if (choice % 8 == 6) {
        late = true;
        return 25 * (choice >> 3);
      }
      return 0;
    };

    std::optional<int> sentAtStop;
    int endsSoFar = 0;
    const auto stop = [&]() {
      if (!sentAtStop && stopAtSend && (stopOnEnds ? endsSoFar : port_->sent) >= *stopAtSend) {
        sentAtStop = port_->sent;
      }
      return sentAtStop.has_value();
    };
    std::vector<int> endsTold(jobs.size(), 0);
    std::vector<int> sentAtEnd(jobs.size(), -1);
    std::vector<bool> running(jobs.size(), false);
    int finishes = 0;
    SettingRunner runner(loop_, *port_, comm_, list_, jobs, maxJobs, rounds, stop);
    runner.OnProgress([&](std::size_t job, int position) {
      Check(job < jobs.size() && endsTold[job] == 0 && finishes == 0,
            "progress is told only of a job that has not ended");
      Check(position >= 0 && position <= 100, "progress runs from 0 to 100");
      running[job] = true;
    });
    runner.Start(
        [&](std::size_t job) {
          Check(job < jobs.size() && ++endsTold[job] == 1, "a job's end is told once");
          Check(finishes == 0, "no job's end is told after the run's end");
          sentAtEnd[job] = port_->sent;
          if (++endsSoFar == stopStartingAfter) {
            runner.StopStarting();
          }
        },
        [&finishes] { ++finishes; });
    if ((stopChoice & 0x10) != 0) {
      runner.Start([](std::size_t) { Check(false, "a second Start tells no job's end"); },
                   [] { Check(false, "a second Start tells no run's end"); });
    }
    bool abandoned = false;
    for (int steps = 0; !runner.Finished(); ++steps) {
      Check(steps < kMaxSteps, "a run ends by itself");
      if (steps + 1 == abandonAtStep) {
        runner.Abandon();
        abandoned = true;
        break;
      }
      const bool stepped = loop_.timeline.Step();
      if (hostChecksStop) {
        runner.CheckStop();
      }
      CheckAddressesApart();
      Check(loop_.mostDeadlinesAlive <= maxJobs, "no more units run at once than allowed");
      if (!stepped) {
        break;
      }
    }
    Check(runner.Finished(), "a run ends, and leaves nothing armed until then");
    Check(finishes == 1, "the run's end is told exactly once");
    Check(loop_.deadlinesAlive == 0, "an ended run keeps no unit's reply deadline");
    const int sentAtFinish = port_->sent;
    Check(loop_.timeline.Run(kMaxSteps) < kMaxSteps, "an ended run leaves nothing that re-arms");
    CheckAddressesApart();
    Check(port_->sent == sentAtFinish, "nothing is sent once the run has ended");
    if (sentAtStop) {
      Check(port_->sent == *sentAtStop, "nothing is sent once the stop predicate said stop");
    }
    const bool stopped = sentAtStop.has_value() || abandoned;
    for (std::size_t job = 0; job < jobs.size(); ++job) {
      Check(stopped || endsTold[job] == 1, "every job's end is told when nothing abandons");
    }
    CheckWhatWasSent(jobs, runner.Outcomes(), sentAtEnd);
    port_->fate = nullptr;
    const bool clean =
        !faulty_ && !late && port_->lost.empty() && !stopped && stopStartingAfter == 0;
    for (std::size_t job = 0; job < jobs.size(); ++job) {
      const SettingJobOutcome& outcome = runner.Outcomes()[job];
      const sim::UnitState& now = port_->units.Unit(UnitIndex(jobs[job].unit)).State();
      if (outcome.setting.result == SettingResult::kCompleted) {
        Check(outcome.started && running[job], "a completed job was started and showed progress");
        Check(now.ip == jobs[job].values.newIp && now.mask == jobs[job].values.newMask &&
                  NameOf(now) == Trimmed(Narrow(jobs[job].values.newName)),
              "a unit whose job completed holds its values");
      }
      Check(!clean || outcome.setting.result == SettingResult::kCompleted,
            "with every reply on time and no fault or stop, every job completes");
    }
  }

  // Requests go only to units with a job, to each only once the jobs it waits for have ended
  // completed; the others keep what they hold.
  void CheckWhatWasSent(const std::vector<SettingJob>& jobs,
                        const std::vector<SettingJobOutcome>& outcomes,
                        const std::vector<int>& sentAtEnd) {
    for (const Mac& receiver : port_->receivers) {
      const auto unit = static_cast<std::size_t>(receiver[kMacSize - 1] - 0x31);
      Check(receiver == UnitMac(unit) && jobUnits_.count(unit) != 0,
            "nothing is sent to a unit without a job");
    }
    for (std::size_t unit = 0; unit < initial_.size(); ++unit) {
      if (jobUnits_.count(unit) == 0) {
        const sim::UnitState& now = port_->units.Unit(unit).State();
        const sim::UnitState& before = Initial(unit);
        Check(now.ip == before.ip && now.mask == before.mask && now.name == before.name,
              "a unit without a job keeps its settings");
      }
    }
    for (std::size_t job = 0; job < jobs.size(); ++job) {
      const Mac mac = UnitMac(UnitIndex(jobs[job].unit));
      const auto first = std::find(port_->receivers.begin(), port_->receivers.end(), mac);
      if (first == port_->receivers.end()) {
        continue;
      }
      Check(outcomes[job].started, "a unit written to has its job started");
      const int firstSend = static_cast<int>(first - port_->receivers.begin());
      for (const std::size_t before : jobs[job].after) {
        Check(sentAtEnd[before] >= 0 && sentAtEnd[before] <= firstSend &&
                  outcomes[before].setting.result == SettingResult::kCompleted,
              "a unit is written only after the jobs it waits for have completed");
      }
    }
  }

  void CheckAddressesApart() const {
    std::set<std::uint32_t> held;
    for (std::size_t unit = 0; unit < port_->units.Size(); ++unit) {
      Check(held.insert(port_->units.Unit(unit).State().ip).second,
            "no two units hold the same address at once");
    }
  }

  FuzzInput& input_;
  test::VirtualLoop loop_;
  std::unique_ptr<test::SimPort> port_;
  UnitLink comm_;  // its records only: the units are set over port_
  MemoryDeviceListView list_;
  std::vector<sim::UnitState> initial_;
  bool faulty_ = false;
  std::vector<AskedRow> asked_;
  std::map<std::uint32_t, int> probed_;  // host order -> the probe's answer
  std::set<std::size_t> jobUnits_;
};

}  // namespace

int FuzzCommissionRun(const std::uint8_t* data, std::size_t size) {
  FuzzInput input({data, size});
  CommissionRun(input).Run();
  return 0;
}

}  // namespace kzd::fuzz

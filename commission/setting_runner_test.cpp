// Many units set side by side over one port of simulated units, on a simulated clock: every
// unit gets its values, no more run at once than allowed, a unit that takes over another's
// address waits for it and is not written when that one fails, and a run stopped half way
// tells what became of every unit. No socket, no root, no wall time.
#include "setting_runner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "address_text.h"
#include "applied_report.h"
#include "memory_device_list_view.h"
#include "setting_timeline.h"
#include "unit_file.h"
#include "unit_set.h"
#include "value_names.h"

namespace kzd {
namespace {

constexpr std::array<std::uint8_t, kMacSize> kPcMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

using test::SimPort;
using test::VirtualLoop;

sim::UnitState UnitState(std::uint8_t macLast, std::uint32_t ip) {
  sim::UnitState state;
  state.mac = {0x00, 0x00, 0x5E, 0x00, 0x53, macLast};
  std::snprintf(reinterpret_cast<char*>(state.name.data()), kNameSize, "UNIT %02X", macLast);
  state.ip = ip;
  state.mask = 0xFFFFFF00;
  state.location = kLocationJapan;
  state.targetTx = 0x01;
  state.remoteCh = kRemoteCh14;
  return state;
}

std::string Name(const sim::UnitState& state) {
  std::string name(state.name.begin(), state.name.end());
  name.erase(name.find_last_not_of(std::string(" \0", 2)) + 1);
  return name;
}

std::array<std::wstring, 4> OctetTexts(std::uint32_t address) {
  std::array<std::wstring, 4> texts;
  for (int i = 0; i < 4; ++i) {
    texts[i] = std::to_wstring((address >> (24 - 8 * i)) & 0xFF);
  }
  return texts;
}

class SettingRunnerTest : public ::testing::Test {
 protected:
  // Units .11 to .1N of 10.201.0.0/24, listed as a search lists them; `dropping` lose every
  // reply, `refusingIpReads` refuse every read of their address.
  void MakeUnits(int count, std::set<int> dropping = {}, std::vector<int> delaysMs = {},
                 std::set<int> refusingIpReads = {}) {
    sim::UnitList units;
    for (int i = 0; i < count; ++i) {
      sim::UnitFaults faults;
      faults.dropShare = dropping.count(i) != 0 ? 1.0 : 0.0;
      faults.replyDelayMs = static_cast<std::size_t>(i) < delaysMs.size() ? delaysMs[i] : 0;
      if (refusingIpReads.count(i) != 0) {
        faults.refuseReads = {kCommandIpAddress};
      }
      units.emplace_back(UnitState(static_cast<std::uint8_t>(0x11 + i), 0x0AC9000B + i), faults);
    }
    port = std::make_unique<SimPort>(sim::UnitSet(std::move(units), 1), loop.timeline);
    test::ListAsSearched(port->units, kPcMac, comm, list);
  }

  // The unit's values with a new name and, when given, a new last octet.
  SettingJob Job(int unit, const std::string& name, int lastOctet = 0) {
    const sim::UnitState& state = port->units.Unit(unit).State();
    SettingJob job;
    job.unit = comm.Devices().NodeByNumber(static_cast<std::uint16_t>(unit));
    SettingValues& v = job.values;
    v.newName = std::wstring(name.begin(), name.end());
    v.newName.resize(16, L' ');
    v.newIp = lastOctet == 0 ? state.ip : (state.ip & 0xFFFFFF00) | lastOctet;
    v.ipOctetText = OctetTexts(v.newIp);
    v.newMask = state.mask;
    v.maskOctetText = OctetTexts(v.newMask);
    v.location = state.location;
    v.targetTx = state.targetTx;
    v.remoteCh = state.remoteCh;
    v.selectedItem = unit;
    return job;
  }

  // Starts the run and records the order the jobs end in.
  void Start(SettingRunner& runner) {
    runner.Start([this](std::size_t job) { endings.push_back(job); }, [this] { ++finishes; });
  }

  VirtualLoop loop;
  std::unique_ptr<SimPort> port;
  UnitLink comm;  // its records only: the units are set over `port`
  MemoryDeviceListView list;
  std::vector<std::size_t> endings;
  int finishes = 0;
};

TEST_F(SettingRunnerTest, EveryUnitGetsItsValuesWithNoMoreAtOnceThanAllowed) {
  MakeUnits(5);
  std::vector<SettingJob> jobs;
  for (int unit = 0; unit < 5; ++unit) {
    jobs.push_back(Job(unit, "ROOM " + std::to_string(unit)));
  }
  SettingRunner runner(loop, *port, comm, list, jobs, 2);
  Start(runner);
  EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(loop.mostDeadlinesAlive, 2);
  EXPECT_EQ(loop.deadlinesAlive, 0);
  ASSERT_EQ(endings.size(), 5u);
  EXPECT_EQ(std::set<std::size_t>(endings.begin(), endings.end()).size(), 5u);
  for (int unit = 0; unit < 5; ++unit) {
    SCOPED_TRACE(unit);
    const SettingJobOutcome& outcome = runner.Outcomes()[unit];
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.setting.result, SettingResult::kCompleted);
    EXPECT_EQ(outcome.setting.message, L"The setting is completed");
    EXPECT_EQ(Name(port->units.Unit(unit).State()), "ROOM " + std::to_string(unit));
    EXPECT_EQ(list.CellText(unit, kColumnName).substr(0, 6), L"ROOM " + std::to_wstring(unit));
  }
}

// Units that answer some time after each request: while one unit's reply wait is pending, the
// other unit's steps fire on time, and each reply settles the wait of its own unit, not the
// wait of the unit that happens to be waiting when it comes.
TEST_F(SettingRunnerTest, OneUnitsStepsFireWhileAnotherUnitsReplyWaitIsPending) {
  constexpr int kDelaysMs[] = {120, 300};
  MakeUnits(2, {}, {kDelaysMs[0], kDelaysMs[1]});
  SettingRunner runner(loop, *port, comm, list, {Job(0, "NEAR"), Job(1, "FAR")}, 2);
  Start(runner);
  EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(runner.Outcomes()[unit].setting.result, SettingResult::kCompleted);
    EXPECT_EQ(runner.Outcomes()[unit].rounds, 1);
    EXPECT_EQ(port->lost[unit], 0);
  }
  EXPECT_EQ(Name(port->units.Unit(0).State()), "NEAR");
  EXPECT_EQ(Name(port->units.Unit(1).State()), "FAR");

  // Each unit's sequence has a step timer of its own (the first one made is the runner's).
  std::map<int, std::vector<VirtualLoop::Step>> byTimer;
  for (const VirtualLoop::Step& step : loop.steps) {
    byTimer[step.timer].push_back(step);
  }
  std::vector<std::vector<VirtualLoop::Step>> units;
  for (const auto& [timer, steps] : byTimer) {
    if (steps.front().id == kStepMaskWrite) {
      units.push_back(steps);
    }
  }
  ASSERT_EQ(units.size(), 2u);
  for (int unit = 0; unit < 2; ++unit) {
    SCOPED_TRACE(unit);
    const std::vector<VirtualLoop::Step>& own = units[unit];
    const auto write =
        std::find_if(own.begin(), own.end(), [](const auto& s) { return s.id == kStepMaskWrite; });
    const auto ack =
        std::find_if(own.begin(), own.end(), [](const auto& s) { return s.id == kStepMaskAck; });
    ASSERT_NE(ack, own.end());
    ASSERT_NE(ack + 1, own.end());
    // Its next step waited for its own answer, however soon the other unit's came.
    EXPECT_EQ((ack + 1)->at, write->at + kDelaysMs[unit] + kStepMs);
    // The other unit's steps went on while this one waited for an answer.
    const std::vector<VirtualLoop::Step>& other = units[1 - unit];
    bool interleaved = false;
    for (std::size_t i = 0; i + 1 < own.size(); ++i) {
      interleaved = interleaved || (own[i + 1].at - own[i].at > kStepMs &&
                                    std::any_of(other.begin(), other.end(), [&](const auto& s) {
                                      return s.at > own[i].at && s.at < own[i + 1].at;
                                    }));
    }
    EXPECT_TRUE(interleaved);
  }
}

// Unit 1 moves to .11, which unit 0 leaves for .50: unit 1 starts once unit 0 has completed,
// and is not written at all when unit 0 fails to leave.
TEST_F(SettingRunnerTest, AUnitTakingOverAnAddressWaitsForItsHolder) {
  for (const bool holderFails : {false, true}) {
    SCOPED_TRACE(holderFails ? "the holder fails" : "the holder leaves");
    comm.Devices().RemoveAll();
    list.DeleteAllRows();
    endings.clear();
    MakeUnits(2, holderFails ? std::set<int>{0} : std::set<int>{});
    std::vector<SettingJob> jobs = {Job(0, "UNIT 11", 50), Job(1, "UNIT 12", 11)};
    jobs[1].after = {0};
    SettingRunner runner(loop, *port, comm, list, jobs, 8);
    Start(runner);
    EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
    EXPECT_EQ(endings, (std::vector<std::size_t>{0, 1}));
    const SettingJobOutcome& taker = runner.Outcomes()[1];
    if (!holderFails) {
      EXPECT_EQ(runner.Outcomes()[0].setting.result, SettingResult::kCompleted);
      EXPECT_EQ(taker.setting.result, SettingResult::kCompleted);
      EXPECT_EQ(port->units.Unit(0).State().ip, 0x0AC90032u);
      EXPECT_EQ(port->units.Unit(1).State().ip, 0x0AC9000Bu);
      continue;
    }
    EXPECT_NE(runner.Outcomes()[0].setting.result, SettingResult::kCompleted);
    EXPECT_FALSE(taker.started);
    EXPECT_EQ(taker.setting.result, SettingResult::kIpFailed);
    EXPECT_EQ(taker.setting.message,
              L"not written: 00:00:5E:00:53:11 did not leave the address 10.201.0.11");
    EXPECT_EQ(port->units.Unit(1).State().ip, 0x0AC9000Cu);
    EXPECT_EQ(Name(port->units.Unit(1).State()), "UNIT 12");
  }
}

// The address is read back up to five times, and a dialog shows the later reads' positions
// (above 100) as a full bar: the runner tells each unit's progress within 0 to 100, for the
// apply window prints it as a percentage.
TEST_F(SettingRunnerTest, ProgressIsToldWithinZeroToAHundred) {
  MakeUnits(2, {}, {}, {1});
  SettingRunner runner(loop, *port, comm, list, {Job(0, "NEAR", 40), Job(1, "FAR", 41)}, 2);
  std::map<std::size_t, std::vector<int>> told;
  runner.OnProgress([&told](std::size_t job, int position) { told[job].push_back(position); });
  Start(runner);
  EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
  EXPECT_EQ(runner.Outcomes()[0].setting.result, SettingResult::kCompleted);
  EXPECT_EQ(runner.Outcomes()[1].setting.result, SettingResult::kIpFailed);
  for (std::size_t job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    ASSERT_FALSE(told[job].empty());
    EXPECT_GE(*std::min_element(told[job].begin(), told[job].end()), 0);
    EXPECT_EQ(*std::max_element(told[job].begin(), told[job].end()), 100);
  }
  EXPECT_EQ(told[0].back(), 100);
}

// A failed setting runs again as a whole, up to the rounds given; the unit waiting for it
// waits through every round, and is written only once its holder has completed.
TEST_F(SettingRunnerTest, AFailedSettingRunsAgainUpToTheRounds) {
  MakeUnits(3);
  port->deaf[0] = 1000000;
  std::vector<SettingJob> jobs = {Job(0, "UNIT 11", 50), Job(1, "UNIT 12", 11), Job(2, "NEW")};
  jobs[1].after = {0};
  {
    SettingRunner runner(loop, *port, comm, list, jobs, 8, 3);
    Start(runner);
    EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
    const auto& outcomes = runner.Outcomes();
    EXPECT_EQ(outcomes[0].rounds, 3);
    EXPECT_NE(outcomes[0].setting.result, SettingResult::kCompleted);
    EXPECT_FALSE(outcomes[1].started);
    EXPECT_EQ(outcomes[1].rounds, 0);
    EXPECT_EQ(outcomes[2].rounds, 1);
    EXPECT_EQ(outcomes[2].setting.result, SettingResult::kCompleted);
    EXPECT_EQ(endings.size(), 3u);
  }
  // One round's requests lost, the next ones answered: the second round completes.
  const int perRound = port->lost[0] / 3;
  ASSERT_GT(perRound, 0);
  ASSERT_EQ(port->lost[0] % 3, 0);
  comm.Devices().RemoveAll();
  list.DeleteAllRows();
  endings.clear();
  MakeUnits(3);
  port->deaf[0] = perRound;
  jobs = {Job(0, "UNIT 11", 50), Job(1, "UNIT 12", 11), Job(2, "NEW")};
  jobs[1].after = {0};
  SettingRunner runner(loop, *port, comm, list, jobs, 8, 3);
  Start(runner);
  EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
  EXPECT_EQ(runner.Outcomes()[0].rounds, 2);
  EXPECT_EQ(runner.Outcomes()[0].setting.result, SettingResult::kCompleted);
  EXPECT_EQ(runner.Outcomes()[1].setting.result, SettingResult::kCompleted);
  EXPECT_EQ(port->units.Unit(1).State().ip, 0x0AC9000Bu);
}

// Stopped once the first unit has ended: the running one runs to its end, the rest are left
// alone and still reported. Left where they stand: each running unit tells its step.
TEST_F(SettingRunnerTest, AStoppedRunEndsCleanlyAndALeftOneTellsWhereItStood) {
  MakeUnits(4);
  std::vector<SettingJob> jobs;
  for (int unit = 0; unit < 4; ++unit) {
    jobs.push_back(Job(unit, "NEW " + std::to_string(unit)));
  }
  {
    SettingRunner runner(loop, *port, comm, list, jobs, 2);
    // Stopped as the first unit ends, before the next one could start.
    runner.Start(
        [this, &runner](std::size_t job) {
          endings.push_back(job);
          if (endings.size() == 1) {
            runner.StopStarting();
          }
        },
        [this] { ++finishes; });
    EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(endings.size(), 4u);
    const auto& outcomes = runner.Outcomes();
    EXPECT_EQ(outcomes[0].setting.result, SettingResult::kCompleted);
    EXPECT_EQ(outcomes[1].setting.result, SettingResult::kCompleted);
    for (const std::size_t left : {2u, 3u}) {
      EXPECT_FALSE(outcomes[left].started);
      EXPECT_EQ(outcomes[left].setting.result, SettingResult::kRunning);
      EXPECT_EQ(Name(port->units.Unit(left).State()), left == 2 ? "UNIT 13" : "UNIT 14");
    }
  }
  endings.clear();
  finishes = 0;
  {
    SettingRunner runner(loop, *port, comm, list, jobs, 2);
    Start(runner);
    int steps = 0;
    loop.RunUntil([&steps] { return ++steps > 3; });
    runner.Abandon();
    EXPECT_TRUE(runner.Finished());
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(endings.empty());
    EXPECT_EQ(loop.deadlinesAlive, 0);
    for (std::size_t job = 0; job < 4; ++job) {
      const SettingJobOutcome& outcome = runner.Outcomes()[job];
      EXPECT_EQ(outcome.started, job < 2) << job;
      EXPECT_EQ(outcome.setting.interruptedAt.has_value(), job < 2) << job;
    }
    // Nothing left armed: the loop has nothing more to run.
    EXPECT_FALSE(loop.RunUntil([] { return false; }));
  }
}

// A stop asked half way through, as kzd01ctl's Ctrl+C: on this clock a setting takes 2.18 s
// and a unit that never answers fails at its first wait, after 0.52 s; three run at once. At
// 2.4 s units 0 and 2 have completed, unit 1 has failed, unit 3 took its slot at 0.52 s and
// units 6 and 7 theirs at 2.18 s: those three are running and are left where they stand. Unit
// 8 waits for a slot and unit 5 for unit 3, whose address it takes: neither starts. Unit 4
// waits for unit 3 too and for unit 1, whose address it takes, and says it is not written
// because unit 1 failed. After the stop nothing more is sent.
TEST_F(SettingRunnerTest, AStopAskedHalfWayLeavesTheRunningUnitsAndStartsNoOther) {
  MakeUnits(9, {1});
  std::vector<SettingJob> jobs = {
      Job(0, "ROOM 0"),      Job(1, "UNIT 12", 60), Job(2, "ROOM 2"),
      Job(3, "UNIT 14", 62), Job(4, "UNIT 15", 12), Job(5, "UNIT 16", 14),
      Job(6, "ROOM 6"),      Job(7, "ROOM 7"),      Job(8, "ROOM 8")};
  jobs[4].after = {3, 1};
  jobs[5].after = {3};
  int sentAtStop = -1;
  const auto stop = [&] {
    if (sentAtStop < 0 && loop.timeline.NowUs() >= 2400 * 1000LL) {
      sentAtStop = port->sent;
    }
    return sentAtStop >= 0;
  };
  SettingRunner runner(loop, *port, comm, list, jobs, 3, 1, stop);
  Start(runner);
  loop.RunUntil([&runner] { return runner.Finished(); });
  ASSERT_TRUE(runner.Finished());
  EXPECT_EQ(finishes, 1);
  ASSERT_GE(sentAtStop, 0);
  EXPECT_EQ(port->sent, sentAtStop) << "a request after the stop";
  EXPECT_EQ(loop.deadlinesAlive, 0);
  EXPECT_FALSE(loop.RunUntil([] { return false; })) << "something left armed";

  const auto& outcomes = runner.Outcomes();
  std::vector<std::string> words;
  for (std::size_t job = 0; job < jobs.size(); ++job) {
    words.push_back(ReportOf(list, *jobs[job].unit, outcomes[job]).outcome);
  }
  EXPECT_EQ(words,
            (std::vector<std::string>{"completed", "failed", "completed", "interrupted", "failed",
                                      "not run", "interrupted", "interrupted", "not run"}));
  EXPECT_EQ(outcomes[1].setting.message, kMaskFailedMessage);
  EXPECT_FALSE(outcomes[4].started);
  EXPECT_EQ(outcomes[4].setting.message,
            L"not written: 00:00:5E:00:53:12 did not leave the address 10.201.0.12");
  for (const std::size_t left : {3u, 6u, 7u}) {
    EXPECT_TRUE(outcomes[left].started) << left;
    EXPECT_EQ(outcomes[left].setting.result, SettingResult::kRunning) << left;
  }
  for (const std::size_t notRun : {5u, 8u}) {
    EXPECT_FALSE(outcomes[notRun].started) << notRun;
    EXPECT_FALSE(outcomes[notRun].setting.interruptedAt) << notRun;
    EXPECT_EQ(outcomes[notRun].setting.message, L"") << notRun;
  }
  // Not written: their addresses and names stay.
  EXPECT_EQ(port->units.Unit(4).State().ip, 0x0AC9000Fu);
  EXPECT_EQ(port->units.Unit(5).State().ip, 0x0AC90010u);
  EXPECT_EQ(Name(port->units.Unit(8).State()), "UNIT 19");
  // Ended jobs are told; left and waiting ones are not.
  EXPECT_EQ(std::set<std::size_t>(endings.begin(), endings.end()),
            (std::set<std::size_t>{0, 1, 2, 4}));
}

// Asked before the run starts: nothing is sent and every unit is reported not run.
TEST_F(SettingRunnerTest, AStopAskedBeforeTheStartSendsNothing) {
  MakeUnits(3);
  SettingRunner runner(loop, *port, comm, list, {Job(0, "A"), Job(1, "B"), Job(2, "C")}, 8, 1,
                       [] { return true; });
  Start(runner);
  EXPECT_TRUE(runner.Finished());
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(port->sent, 0);
  for (const SettingJobOutcome& outcome : runner.Outcomes()) {
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.setting.interruptedAt);
  }
  EXPECT_FALSE(loop.RunUntil([] { return false; }));
}

// Units that would each take the address of the next one round: none can go first, so none is
// written and each says which unit's address it waited for; a unit outside the ring is set.
// The plan check refuses such plans; the runner must still end when given one.
TEST_F(SettingRunnerTest, UnitsWhoseAddressesGoRoundAreNotWrittenAndTheRunEnds) {
  struct Case {
    const char* title;
    int ring;  // units 0 .. ring-1 take the address of the next, the last that of unit 0
  };
  for (const Case& c : {Case{"a swap", 2}, Case{"a ring of three", 3}}) {
    SCOPED_TRACE(c.title);
    comm.Devices().RemoveAll();
    list.DeleteAllRows();
    endings.clear();
    finishes = 0;
    MakeUnits(c.ring + 1);
    std::vector<SettingJob> jobs;
    for (int unit = 0; unit < c.ring; ++unit) {
      const int next = (unit + 1) % c.ring;
      jobs.push_back(Job(unit, "RING", 0x0B + next));
      jobs.back().after = {static_cast<std::size_t>(next)};
    }
    jobs.push_back(Job(c.ring, "OUTSIDE"));
    SettingRunner runner(loop, *port, comm, list, jobs, 8);
    Start(runner);
    EXPECT_TRUE(loop.RunUntil([&runner] { return runner.Finished(); }));
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(endings.size(), jobs.size());
    for (int unit = 0; unit < c.ring; ++unit) {
      SCOPED_TRACE(unit);
      const SettingJobOutcome& outcome = runner.Outcomes()[unit];
      const int next = (unit + 1) % c.ring;
      EXPECT_FALSE(outcome.started);
      EXPECT_EQ(outcome.setting.result, SettingResult::kIpFailed);
      EXPECT_EQ(outcome.setting.message,
                L"not written: 00:00:5E:00:53:1" + std::to_wstring(1 + next) +
                    L" never left the address 10.201.0.1" + std::to_wstring(1 + next) +
                    L" (a swap or ring of addresses)");
      EXPECT_EQ(ReportOf(list, *jobs[unit].unit, outcome).outcome, "failed");
      EXPECT_EQ(port->units.Unit(unit).State().ip, 0x0AC9000Bu + unit);
      EXPECT_NE(Name(port->units.Unit(unit).State()), "RING");
    }
    EXPECT_EQ(runner.Outcomes()[c.ring].setting.result, SettingResult::kCompleted);
    EXPECT_EQ(Name(port->units.Unit(c.ring).State()), "OUTSIDE");
  }
}

}  // namespace
}  // namespace kzd

// kzd01ctl search --csv and apply against kzd01-sim on a namespaced LAN: a plan edited from
// the exported list, what the units hold afterwards, and the plans that write nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "process_temp_dir.h"
#include "run_program.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "unit_requests.h"
#include "wire_format.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::HostOrder;
using test::NameOf;
using test::TestLan;

using test::kFarMac;
using test::kMaskDeafMac;
using test::kNewerMac;
using test::kOlderMac;
constexpr std::size_t kUnits = test::kSettingUnitCount;
constexpr const auto& kUnitFiles = test::kSettingUnitFiles;

// The eight columns of a plan, so each row below has seven commas: "hall 1,<mac>,,,,,," sets a
// name and leaves six cells empty. An empty cell asks for no change.
constexpr const char* kHeader =
    "Name,Mac Address,IP Address,Subnet Mask,Location,Target TX,Remote CH,Version\n";

// Starts the simulated units for each test, enters the PC host and runs the real tool there. The
// helpers offer three views of a result: what the tool reported, what a new search lists, and what
// the simulator itself holds and has counted.
class Kzd01ctlApplyLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_ = std::make_unique<TestLan>(kUnits, 1);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    for (std::size_t unit = 0; unit < kUnits; ++unit) {
      ASSERT_EQ(lan_->StartSim(unit, UnitFile(unit)), "");
    }
    ASSERT_EQ(lan_->EnterPc(), "");
  }

  // Lets a derived fixture give a unit another file. SetUp calls it, not the constructor, so the
  // override is in effect.
  virtual std::string UnitFile(std::size_t unit) const { return kUnitFiles[unit]; }

  void TearDown() override { lan_.reset(); }

  static test::ProgramResult Run(const std::vector<std::string>& arguments) {
    return test::RunProgram(KZD01CTL_PATH, arguments);
  }

  // Writes the plan to a file: the arguments that apply it.
  static std::vector<std::string> ApplyArguments(const std::string& plan,
                                                 const std::vector<std::string>& options) {
    // The path is the same for each plan, so a later call in a test overwrites the earlier plan.
    const std::string path = test::ProcessTempDir() + "/venue.csv";
    // The temporary stream is closed at the end of this statement, so the plan is completely
    // written before the tool opens it. Binary mode keeps the line endings as given.
    std::ofstream(path, std::ios::binary) << plan;
    std::vector<std::string> arguments = {"apply", path};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
  }

  static test::ProgramResult Apply(const std::string& plan,
                                   const std::vector<std::string>& options = {}) {
    return Run(ApplyArguments(plan, options));
  }

  sim::UnitState StateOf(std::size_t unit) { return test::StateOf(*lan_, unit); }
  // One count per unit, in the order of kUnitFiles. The counts keep adding up over a test, so
  // "nothing written" is either all zeros or no change from an earlier reading.
  std::vector<std::uint32_t> SettingRequests() { return test::SettingRequests(*lan_, kUnits); }

  // The unit's entry in a fresh `search --json`.
  json Listed(const std::string& mac) {
    const test::ProgramResult search = Run({"--json", "search"});
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(search.exitCode, 0) << search.err;
    for (const json& unit : json::parse(search.out)) {
      if (unit["mac"] == mac) {
        return unit;
      }
    }
    // The failure is recorded and an empty object returned. Looking up a key in it yields null, so
    // the caller's comparison fails as well instead of crashing.
    ADD_FAILURE() << mac << " not listed";
    return json::object();
  }

  // The report's entry for a unit, from apply --json.
  static json Reported(const test::ProgramResult& apply, const std::string& mac) {
    for (const json& unit : json::parse(apply.out)) {
      if (unit["mac"] == mac) {
        return unit;
      }
    }
    ADD_FAILURE() << mac << " not in the report: " << apply.out;
    return json::object();
  }

  std::unique_ptr<TestLan> lan_;
};

// Replaces the first `from` after `after` in `text`.
std::string Edited(std::string text, const std::string& after, const std::string& from,
                   const std::string& to) {
  // If `after` is missing, the inner find gives npos and the outer one then finds nothing, so a
  // wrong anchor is reported too and the text comes back unchanged.
  const std::size_t at = text.find(from, text.find(after));
  EXPECT_NE(at, std::string::npos) << from << " after " << after;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(Kzd01ctlApplyLanTest, ExportedListEditedInTwoCellsIsAppliedAndListed) {
  const test::ProgramResult csv = Run({"search", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  // rfind with position 0 can match only at the start, so this checks the beginning of the output.
  ASSERT_EQ(csv.out.rfind("Name,Mac Address,IP Address", 0), 0u) << csv.out;
  // The address follows the MAC in its row, so the MAC can anchor this edit. The name stands
  // before the MAC, so the next edit starts from the end of the heading line instead.
  std::string plan = Edited(csv.out, kNewerMac, "10.201.0.11", "10.201.0.51");
  plan = Edited(plan, "\n", "Stage Right", "hall 2");

  const test::ProgramResult apply = Apply(plan, {"--json"});
  EXPECT_EQ(apply.exitCode, 0) << apply.err;
  EXPECT_EQ(Reported(apply, kNewerMac)["outcome"], "completed");
  EXPECT_EQ(Reported(apply, kNewerMac)["message"], "The setting is completed");
  EXPECT_EQ(Reported(apply, kOlderMac)["outcome"], "completed");
  // The report gives the name in capitals without padding, while the unit's state and the search
  // list below have it padded with blanks.
  EXPECT_EQ(Reported(apply, kOlderMac)["name"], "HALL 2");
  // The rest of the list was exported as it stands: nothing to do there.
  EXPECT_EQ(Reported(apply, kMaskDeafMac)["outcome"], "unchanged");
  EXPECT_EQ(Reported(apply, kFarMac)["outcome"], "unchanged");
  // "Unchanged" has to mean that the unit got no setting request, not that it was given its old
  // values again.
  EXPECT_EQ(SettingRequests()[2], 0u);
  EXPECT_EQ(SettingRequests()[3], 0u);

  EXPECT_EQ(StateOf(0).ip, HostOrder("10.201.0.51"));
  EXPECT_EQ(NameOf(StateOf(1)), "HALL 2          ");
  EXPECT_EQ(Listed(kNewerMac)["ip"], "10.201.0.51");
  EXPECT_EQ(Listed(kOlderMac)["name"], "HALL 2          ");
}

// The first row changes four cells, the second names a unit and leaves the rest empty, which must
// show as unchanged. The comparison uses the values as they would be stored, so "hall 1" appears
// as HALL 1.
TEST_F(Kzd01ctlApplyLanTest, DryRunShowsTheChangesAndWritesNothing) {
  const std::string plan = std::string(kHeader) + "hall 1," + kNewerMac +
                           ",10.201.0.50,,Europe,CE3338,CH14,\n" + "," + kOlderMac + ",,,,,,\n";
  const test::ProgramResult dry = Apply(plan, {"--dry-run"});
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  for (const char* line : {"00:00:5E:00:53:01 (Stage Left):", "Name        Stage Left   ->  HALL 1",
                           "IP Address  10.201.0.11  ->  10.201.0.50", "Location    Japan",
                           "->  Europe", "00:00:5E:00:53:02 (Stage Right): unchanged"}) {
    EXPECT_NE(dry.out.find(line), std::string::npos) << line << " in\n" << dry.out;
  }
  EXPECT_EQ(SettingRequests(), std::vector<std::uint32_t>(kUnits, 0));
  // The simulator still has the name from its unit file, in mixed case; a written name would be in
  // capitals. The first 10 characters leave the padding out.
  EXPECT_EQ(NameOf(StateOf(0)).substr(0, 10), "Stage Left");
}

TEST_F(Kzd01ctlApplyLanTest, EveryBadRowIsRefusedAndNoUnitIsWritten) {
  const std::string plan = std::string(kHeader) +
                           // Good on its own: refused with the rest.
                           "hall 1," + kNewerMac + ",,,,,,\n" +
                           // The older unit keeps 10.201.0.12.
                           "," + kFarMac + ",10.201.0.12,,,,,\n" +
                           // Octet out of range, as the setting dialog says it.
                           "," + kOlderMac + ",10.201.0.300,,,,,\n" +
                           // Two rows for one new address.
                           "," + kMaskDeafMac + ",10.201.0.77,,,,,\n" +
                           ",02:00:00:00:00:09,10.201.0.77,,,,,\n";
  const test::ProgramResult apply = Apply(plan);
  EXPECT_EQ(apply.exitCode, 2) << apply.err;
  for (const std::string& refusal :
       {std::string("line 3, ") + kFarMac +
            ": Specified IP has already been used with other "
            "devices. (00:00:5E:00:53:02 (Stage Right) keeps it)",
        std::string("line 4, ") + kOlderMac + ": ",
        std::string("IP Address LSByte Error 300 is not a valid entry. Please specify a value "
                    "between 1 and 254."),
        std::string("line 6, 02:00:00:00:00:09: no unit with this MAC answered the search"),
        std::string("nothing was written")}) {
    EXPECT_NE(apply.err.find(refusal), std::string::npos) << refusal << " in\n" << apply.err;
  }
  // Refusals go to stderr, and with nothing applied there is no report on stdout.
  EXPECT_EQ(apply.out, "");
  EXPECT_EQ(SettingRequests(), std::vector<std::uint32_t>(kUnits, 0));
}

// Both units exist and the address is valid, so the clash lies between the rows alone. The later
// row is refused, and the message names the unit of the earlier one.
TEST_F(Kzd01ctlApplyLanTest, TwoUnitsGivenOneNewAddressAreRefused) {
  const std::string plan = std::string(kHeader) + "," + kNewerMac + ",10.201.0.77,,,,,\n" + "," +
                           kOlderMac + ",10.201.0.77,,,,,\n";
  const test::ProgramResult apply = Apply(plan);
  EXPECT_EQ(apply.exitCode, 2) << apply.err;
  EXPECT_NE(apply.err.find(std::string("line 3, ") + kOlderMac +
                           ": the address 10.201.0.77 is planned for 00:00:5E:00:53:01 "
                           "(Stage Left) too"),
            std::string::npos)
      << apply.err;
  EXPECT_EQ(SettingRequests(), std::vector<std::uint32_t>(kUnits, 0));
}

// Applies a plan with all kinds of cells twice. For the second run to find nothing to do, cells
// must be compared in their stored form: "hall 1" against HALL 1, and the quoted cell, whose comma
// does not separate columns, as one list of two entries.
TEST_F(Kzd01ctlApplyLanTest, ApplyingAPlanTwiceWritesNothingTheSecondTime) {
  const std::string plan = std::string(kHeader) + "hall 1," + kNewerMac +
                           ",10.201.0.50,255.255.0.0,Europe,\"CE3338,CE6267\",CH14,\n" +
                           "stage 2," + kOlderMac + ",,,,WM,default,\n" + "foyer," + kFarMac +
                           ",,,,,,\n";
  const test::ProgramResult first = Apply(plan);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  // Kept for the comparison at the end: the counts only grow, so equal vectors mean that the
  // second run sent no setting request.
  const std::vector<std::uint32_t> written = SettingRequests();
  EXPECT_GT(written[0], 0u);
  EXPECT_GT(written[1], 0u);
  EXPECT_GT(written[3], 0u);

  const test::ProgramResult second = Apply(plan, {"--json"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  for (const char* mac : {kNewerMac, kOlderMac, kFarMac}) {
    EXPECT_EQ(Reported(second, mac)["outcome"], "unchanged") << mac;
  }
  EXPECT_EQ(SettingRequests(), written);
}

// The middle unit fails and the units before and after it in the plan must still complete; the
// exit status is then 1, not the 2 of a refused plan.
TEST_F(Kzd01ctlApplyLanTest, AUnitThatRefusesAWriteFailsAndTheOthersComplete) {
  const std::string plan = std::string(kHeader) + "hall 1," + kNewerMac + ",,,,,,\n" + "hall 3," +
                           kMaskDeafMac + ",,,,,,\n" + "hall 4," + kFarMac + ",,,,,,\n";
  const test::ProgramResult apply = Apply(plan);
  EXPECT_EQ(apply.exitCode, 1) << apply.err;
  // Not a terminal: the report alone, one line per unit under its headings.
  EXPECT_EQ(apply.err, "");
  EXPECT_NE(apply.out.find("00:00:5E:00:53:03  Balcony  failed     The setting is failed. "
                           "Subnetmask setting error"),
            std::string::npos)
      << apply.out;
  EXPECT_NE(apply.out.find("00:00:5E:00:53:01  HALL 1   completed  The setting is completed"),
            std::string::npos)
      << apply.out;
  EXPECT_EQ(NameOf(StateOf(0)), "HALL 1          ");
  // The row asked only for a new name, yet the unit failed on its mask and kept the old name. So a
  // setting writes the mask too, and stops there before it gets to the name.
  EXPECT_EQ(NameOf(StateOf(2)).substr(0, 7), "Balcony");
  EXPECT_EQ(NameOf(StateOf(3)), "HALL 4          ");
}

// Every unit a setting wrote to has one line in the journal, which `log` prints: the units an
// apply set (not those it left unchanged) and the one a `set` set.
TEST_F(Kzd01ctlApplyLanTest, EachUnitSetHasAJournalLineThatLogPrints) {
  // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char folder[] = "/tmp/kzd-state-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The programs started below inherit this variable, so their journal begins empty in the new
  // folder and its lines can be counted exactly.
  setenv("XDG_STATE_HOME", folder, 1);
  const std::string plan = std::string(kHeader) + "hall 1," + kNewerMac + ",,,,,,\n" + "hall 3," +
                           kMaskDeafMac + ",,,,,,\n";
  // The default rounds: a setting lost on a loaded machine is set again, so that only the unit
  // that refuses its mask ends failed.
  EXPECT_EQ(Apply(plan).exitCode, 1);
  // The same row again: the unit already has the name, so this run succeeds and must leave no
  // journal line.
  EXPECT_EQ(Apply(std::string(kHeader) + "hall 1," + kNewerMac + ",,,,,,\n").exitCode, 0);
  EXPECT_EQ(Run({"set", kFarMac, "--name", "hall 9"}).exitCode, 0);

  const test::ProgramResult log = Run({"--json", "log"});
  ASSERT_EQ(log.exitCode, 0) << log.err;
  const json entries = json::parse(log.out);
  // Two lines from the first apply, the failed unit included, none from the second and one from
  // `set`.
  ASSERT_EQ(entries.size(), 3u) << log.out;
  const struct {
    const char* mac;
    const char* outcome;
    const char* message;
    const char* newName;
  } expected[] = {
      {kNewerMac, "completed", "The setting is completed", "HALL 1"},
      {kMaskDeafMac, "failed", "The setting is failed. Subnetmask setting error", "HALL 3"},
      {kFarMac, "completed", "The setting is completed", "HALL 9"},
  };
  for (const auto& unit : expected) {
    SCOPED_TRACE(unit.mac);
    // Looked up by MAC, so the test does not rely on the order in which the units finished.
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&unit](const json& e) { return e["mac"] == unit.mac; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ((*entry)["outcome"], unit.outcome);
    EXPECT_EQ((*entry)["message"], unit.message);
    EXPECT_NE((*entry)["adapter"], "");
    const json& changes = (*entry)["changes"];
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes[0]["field"], "Name");
    EXPECT_EQ(changes[0]["after"], unit.newName);
  }

  const test::ProgramResult csv = Run({"log", "--csv"});
  EXPECT_EQ(csv.exitCode, 0);
  // Four line ends: the heading and the three entries.
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4) << csv.out;
  EXPECT_EQ(csv.out.rfind("Time,Adapter,Unit,Name,Changes,Outcome,Message\r\n", 0), 0u);
  const test::ProgramResult later = Run({"--json", "log", "--since", "2999-01-01"});
  // With no match stdout is still valid JSON, an empty list, and the explanation goes to stderr.
  EXPECT_EQ(later.out, "[]\n");
  EXPECT_NE(later.err.find("no setting is recorded since 2999-01-01"), std::string::npos);
  // A date that cannot be read and two output formats at once are both refused as bad input, with
  // status 2.
  EXPECT_EQ(Run({"log", "--since", "yesterday"}).exitCode, 2);
  EXPECT_EQ(Run({"--json", "log", "--csv"}).exitCode, 2);
  std::filesystem::remove_all(folder);
}

// Ctrl+C stops the whole plan, not only the unit being set: the report says which unit it
// stopped and which were not run.
TEST_F(Kzd01ctlApplyLanTest, CtrlCStopsThePlanAndTheReportSaysWhere) {
  // The unit that never gets past its mask comes first, and --jobs 1 below keeps the second row
  // waiting behind it. That gives the signal a step to hit and leaves a unit that must be reported
  // as not run.
  const std::string plan = std::string(kHeader) + "hall 3," + kMaskDeafMac + ",,,,,,\n" +
                           "hall 1," + kNewerMac + ",,,,,,\n";
  bool signalled = false;
  const test::ProgramResult apply = test::RunProgramWatched(
      {KZD01CTL_PATH, ApplyArguments(plan, {"--json", "--jobs", "1"})}, [&](pid_t pid) {
        // Returning true keeps the watch going. The signal is held back until the simulator has
        // counted a mask request, so it falls in the mask step that the message must name.
        if (StateOf(2).requestCounts.count(kCommandSubnetMask) == 0) {
          return true;
        }
        kill(pid, SIGINT);
        signalled = true;
        return false;
      });
  // Had the program ended before the mask request was seen, no signal would have been sent and the
  // checks below would mean nothing.
  ASSERT_TRUE(signalled) << apply.err;
  // 130 is 128 + 2, the number of SIGINT.
  EXPECT_EQ(apply.exitCode, 130) << apply.err;
  EXPECT_NE(apply.err.find("interrupted while setting 00:00:5E:00:53:03 (Balcony) at the step: "
                           "Subnetmask write"),
            std::string::npos)
      << apply.err;
  // The JSON report is still complete after the interruption and tells the unit that was stopped
  // from the one that was never started.
  EXPECT_EQ(Reported(apply, kMaskDeafMac)["outcome"], "interrupted");
  EXPECT_EQ(Reported(apply, kNewerMac)["outcome"], "not run");
  EXPECT_EQ(SettingRequests()[0], 0u);
}

// Several units set side by side: a unit that takes over the address another one leaves is
// written after that one has left it; addresses that go round are refused before anything.
TEST_F(Kzd01ctlApplyLanTest, AnAddressIsTakenOverOnlyAfterItsHolderLeftAndASwapIsRefused) {
  // Each unit wants the address the other one has, so neither could go first.
  const std::string swap = std::string(kHeader) + "," + kNewerMac + ",10.201.0.12,,,,,\n" + "," +
                           kOlderMac + ",10.201.0.11,,,,,\n";
  const test::ProgramResult refused = Apply(swap);
  EXPECT_EQ(refused.exitCode, 2) << refused.out;
  EXPECT_NE(refused.err.find("swap or ring of addresses"), std::string::npos) << refused.err;
  EXPECT_EQ(SettingRequests(), std::vector<std::uint32_t>(kUnits, 0u));

  const std::string plan = std::string(kHeader) + "," + kNewerMac + ",10.201.0.12,,,,,\n" + "," +
                           kOlderMac + ",10.201.0.60,,,,,\n" + "hall 4," + kFarMac + ",,,,,,\n";
  const test::ProgramResult apply = Apply(plan, {"--jobs", "3", "--json"});
  EXPECT_EQ(apply.exitCode, 0) << apply.err << apply.out;
  for (const char* mac : {kNewerMac, kOlderMac, kFarMac}) {
    EXPECT_EQ(Reported(apply, mac)["outcome"], "completed") << mac;
  }
  EXPECT_EQ(StateOf(0).ip, HostOrder("10.201.0.12"));
  EXPECT_EQ(StateOf(1).ip, HostOrder("10.201.0.60"));
  EXPECT_EQ(Listed(kNewerMac)["ip"], "10.201.0.12");
}

// The older unit neither acknowledges nor applies an address write, so it never leaves its
// address.
class Kzd01ctlApplyHolderStaysLanTest : public Kzd01ctlApplyLanTest {
 protected:
  std::string UnitFile(std::size_t unit) const override {
    if (unit != 1) {
      return kUnitFiles[unit];
    }
    // The unit file is a list with one unit in it, so the fault goes into element 0; the rest of
    // the file stays the same.
    json older = json::parse(test::kSettingOlderUnit);
    older[0]["faults"] = {{"ignoreIpWrite", true}};
    return older.dump();
  }
};

TEST_F(Kzd01ctlApplyHolderStaysLanTest, AUnitWhoseAddressIsNotLeftIsNotWrittenAtAll) {
  const std::string plan = std::string(kHeader) + "," + kNewerMac + ",10.201.0.12,,,,,\n" + "," +
                           kOlderMac + ",10.201.0.60,,,,,\n";
  const test::ProgramResult apply = Apply(plan, {"--jobs", "2", "--json"});
  EXPECT_EQ(apply.exitCode, 1) << apply.err << apply.out;
  EXPECT_EQ(Reported(apply, kOlderMac)["outcome"], "failed");
  const json taker = Reported(apply, kNewerMac);
  EXPECT_EQ(taker["outcome"], "failed");
  // The message names the unit that held the address, so the reader can tell this failure from one
  // of the newer unit's own.
  EXPECT_EQ(taker["message"],
            std::string("not written: ") + kOlderMac + " did not leave the address 10.201.0.12");
  // No setting request at all reached the waiting unit, so it still has its old address, as the
  // next check confirms.
  EXPECT_EQ(SettingRequests()[0], 0u);
  EXPECT_EQ(StateOf(0).ip, HostOrder("10.201.0.11"));
  EXPECT_EQ(StateOf(1).ip, HostOrder("10.201.0.12"));
}

}  // namespace
}  // namespace kzd

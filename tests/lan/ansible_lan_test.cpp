// The Ansible collection (ansible/) on a namespaced LAN: ansible-playbook runs in the PC host
// with a local connection, its modules run kzd01ctl there against kzd01-sim, and the test reads
// what the simulators received. Each playbook of tests/lan/ansible sets the same two units:
// units.yml with one `unit` task per unit, plan.yml with one `plan` task. commission.yml sets
// two sites, each a LAN of its own, in one play. roundtrip.yml gives what units_info listed
// back to plan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "process_temp_dir.h"
#include "run_program.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "unit_requests.h"
#include "value_names.h"
#include "wire_format.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::NameOf;
using test::TestLan;

constexpr const char* kNewerMac = "00:00:5E:00:53:01";
constexpr const char* kOlderMac = "00:00:5E:00:53:02";
constexpr std::size_t kUnits = 2;
constexpr const char* kUnitFiles[kUnits] = {test::kSettingNewerUnit, test::kSettingOlderUnit};
constexpr const char* kHost = "lan-pc";

struct Playbook {
  const char* file;
  int changingTasks;  // tasks that report a change when both units differ
};

void PrintTo(const Playbook& playbook, std::ostream* out) {
  *out << playbook.file;
}

// What ansible-playbook printed, taken apart.
struct PlaybookRun {
  int exitCode = -1;
  std::string output;
  // Each host's counts in the play recap: ok, changed, failed ...
  std::map<std::string, std::map<std::string, int>> recaps;
  std::vector<json> results;        // each task's result, with its status ("ok", "changed", ...)
  std::set<std::string> diffLines;  // "+Name=HALL A": a field's line in a task's diff
};

PlaybookRun ReadPlaybookOutput(int exitCode, const std::string& output) {
  PlaybookRun run;
  run.exitCode = exitCode;
  run.output = output;
  static const std::regex kResult(R"(^(\w+): \[([^\]]+)\](: FAILED!)? => (\{.*\})$)");
  static const std::regex kRecap(R"(^(\S+)\s+: ok=.*)");
  static const std::regex kCount(R"((\w+)=(\d+))");
  static const std::regex kDiffField(R"re(^([+-])\s+"([^"]+)": "([^"]*)",?$)re");
  std::istringstream lines(output);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, kResult)) {
      json result = json::parse(match[4].str(), nullptr, false);
      if (result.is_object()) {
        result["status"] = match[1].str();
        result["host"] = match[2].str();
        run.results.push_back(result);
      }
    } else if (std::regex_match(line, match, kRecap)) {
      const std::string host = match[1].str();
      for (auto it = std::sregex_iterator(line.begin(), line.end(), kCount);
           it != std::sregex_iterator(); ++it) {
        run.recaps[host][(*it)[1].str()] = std::stoi((*it)[2].str());
      }
    } else if (std::regex_match(line, match, kDiffField)) {
      run.diffLines.insert(match[1].str() + match[2].str() + "=" + match[3].str());
    }
  }
  return run;
}

// Builds the collection with ansible-galaxy and installs the archive where the playbooks
// find it, as docs/ansible.md tells a user to. Empty on success; "skip: ..." when ansible is
// missing.
std::string InstallCollection(const std::string& into) {
  const test::ProgramResult which =
      test::RunProgram("sh", {"-c", "command -v ansible-playbook && command -v ansible-galaxy"});
  if (which.exitCode != 0) {
    return "skip: ansible-playbook or ansible-galaxy is missing (apt-get install ansible-core)";
  }
  std::filesystem::remove_all(into);
  const test::ProgramResult build = test::RunProgram(
      "ansible-galaxy", {"collection", "build", KZD_ANSIBLE_COLLECTION, "--output-path", into});
  if (build.exitCode != 0) {
    return "ansible-galaxy collection build: " + build.out + build.err;
  }
  std::string archive;
  for (const auto& entry : std::filesystem::directory_iterator(into)) {
    if (entry.path().extension() == ".gz") {
      archive = entry.path();
    }
  }
  const test::ProgramResult install = test::RunProgram(
      "ansible-galaxy",
      {"collection", "install", "--offline", "-p", into + "/collections", archive});
  return install.exitCode == 0 ? "" : "ansible-galaxy collection install: " + install.err;
}

// The collection, built and installed once for the process's tests.
class AnsibleCollection {
 protected:
  static void Install() {
    if (collections_.empty()) {
      collections_ = testing::TempDir() + "/kzd-ansible-" + std::to_string(getpid());
      installError_ = InstallCollection(collections_);
    }
  }

  // The next suite of the process installs it again.
  static void Remove() {
    std::filesystem::remove_all(collections_);
    collections_.clear();
    installError_.clear();
  }

  // Skips the test where ansible is missing; fails it where the collection did not install.
  static void RequireCollection() {
    if (installError_.rfind("skip: ", 0) == 0) {
      GTEST_SKIP() << installError_.substr(6);
    }
    ASSERT_EQ(installError_, "");
  }

  // The collection and a LAN with one simulated unit of each file, or why the test skips.
  void StartLan(std::span<const char* const> unitFiles) {
    RequireCollection();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) {
      return;
    }
    lan_ = std::make_unique<TestLan>(unitFiles.size(), 0);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    for (std::size_t unit = 0; unit < unitFiles.size(); ++unit) {
      ASSERT_EQ(lan_->StartSim(unit, unitFiles[unit]), "");
    }
  }

  std::unique_ptr<TestLan> lan_;

  // env's arguments that run ansible-playbook with the installed collection.
  static std::vector<std::string> PlaybookCommand(const std::string& inventory,
                                                  const std::string& playbook) {
    return {"ANSIBLE_COLLECTIONS_PATH=" + collections_ + "/collections",
            // Each task's result on one line after "=>", with -v.
            "ANSIBLE_CALLBACK_FORMAT_PRETTY=false", "ANSIBLE_NOCOLOR=1", "ansible-playbook", "-v",
            "-i", inventory, std::string(KZD_ANSIBLE_PLAYBOOKS) + "/" + playbook};
  }

  // Runs a playbook in the LAN's PC host against the one-site inventory, with these extra vars.
  static PlaybookRun RunInPc(const TestLan& lan, const std::string& playbook, const json& vars,
                             const std::vector<std::string>& options = {}) {
    const std::string varsPath = test::ProcessTempDir() + "/kzd-ansible-vars.json";
    std::ofstream(varsPath) << vars;
    std::vector<std::string> arguments =
        PlaybookCommand(std::string(KZD_ANSIBLE_PLAYBOOKS) + "/inventory.yml", playbook);
    arguments.insert(arguments.end(), {"-e", "@" + varsPath});
    arguments.insert(arguments.end(), options.begin(), options.end());
    const test::ProgramCall call = lan.PcCall("env", arguments);
    const test::ProgramResult run = test::RunProgram(call.path, call.arguments);
    return ReadPlaybookOutput(run.exitCode, run.out + run.err);
  }

  static inline std::string collections_;
  static inline std::string installError_;
};

class AnsibleLanTest : public ::testing::TestWithParam<Playbook>, protected AnsibleCollection {
 protected:
  static void SetUpTestSuite() { Install(); }
  static void TearDownTestSuite() { Remove(); }

  void SetUp() override { StartLan(kUnitFiles); }

  void TearDown() override { lan_.reset(); }

  // Runs the parameter's playbook in the PC host with these units' rows.
  PlaybookRun RunPlaybook(const json& siteUnits, const std::vector<std::string>& options = {}) {
    return RunInPc(*lan_, GetParam().file, {{"kzd01ctl", KZD01CTL_PATH}, {"site_units", siteUnits}},
                   options);
  }

  sim::UnitState StateOf(std::size_t unit) { return test::StateOf(*lan_, unit); }
  std::vector<std::uint32_t> SettingRequests() { return test::SettingRequests(*lan_, kUnits); }

  // What kzd01ctl itself prints on standard error for this plan, checked without writing.
  std::string ToolRefusal(const json& plan) {
    const std::string path = test::ProcessTempDir() + "/kzd-ansible-plan.json";
    std::ofstream(path) << plan;
    const test::ProgramCall call = lan_->PcCall(KZD01CTL_PATH, {"apply", path, "--dry-run"});
    const test::ProgramResult run = test::RunProgram(call.path, call.arguments);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    return run.err;
  }
};

// The newer unit moves to Europe with its band's channels; the older one gets a new name.
json TwoUnits() {
  return json::array({{{"mac", kNewerMac},
                       {"name", "hall a"},
                       {"location", "europe"},
                       {"target_tx", {"CE4248"}},
                       {"remote_ch", {"default"}}},
                      {{"mac", kOlderMac}, {"name", "hall b"}}});
}

TEST_P(AnsibleLanTest, SetsTwoUnitsAndASecondRunWritesNothing) {
  PlaybookRun first = RunPlaybook(TwoUnits());
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.recaps[kHost]["changed"], GetParam().changingTasks) << first.output;
  EXPECT_EQ(first.recaps[kHost]["failed"], 0);
  EXPECT_EQ(NameOf(StateOf(0)).substr(0, 6), "HALL A");
  EXPECT_EQ(StateOf(0).location, kLocationEurope);
  EXPECT_EQ(NameOf(StateOf(1)).substr(0, 6), "HALL B");
  const std::vector<std::uint32_t> written = SettingRequests();
  EXPECT_GT(written[0], 0u);
  EXPECT_GT(written[1], 0u);

  PlaybookRun second = RunPlaybook(TwoUnits());
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.recaps[kHost]["changed"], 0) << second.output;
  EXPECT_EQ(second.recaps[kHost]["failed"], 0);
  EXPECT_EQ(SettingRequests(), written) << "the second run wrote to a unit";
}

TEST_P(AnsibleLanTest, CheckModeReportsTheChangesAndWritesNothing) {
  PlaybookRun run = RunPlaybook(TwoUnits(), {"--check", "--diff"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.recaps[kHost]["changed"], GetParam().changingTasks) << run.output;
  EXPECT_EQ(SettingRequests(), (std::vector<std::uint32_t>{0, 0}));

  // The diff gives each field's text before and the text it would get.
  for (const char* line : {"-Name=Stage Right", "+Name=HALL B", "+Name=HALL A", "+Location=Europe",
                           "+Target TX=CE4248"}) {
    EXPECT_TRUE(run.diffLines.contains(line)) << line << " not in the diff:\n" << run.output;
  }
}

TEST_P(AnsibleLanTest, RefusedValueFailsTheTaskWithTheToolsMessage) {
  json units = TwoUnits();
  units[0]["name"] = "SEVENTEEN LETTERS";
  PlaybookRun run = RunPlaybook(units);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.recaps[kHost]["failed"], 1) << run.output;

  json failed;
  for (const json& result : run.results) {
    if (result["status"] == "fatal") {
      failed = result;
    }
  }
  ASSERT_TRUE(failed.is_object()) << run.output;
  const json refusedRow = json::array({{{"mac", kNewerMac}, {"name", "SEVENTEEN LETTERS"}}});
  std::string message = ToolRefusal(refusedRow);
  while (!message.empty() && message.back() == '\n') {
    message.pop_back();
  }
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(failed["msg"], message);
  EXPECT_EQ(failed["rc"], 2);
  EXPECT_EQ(SettingRequests(), (std::vector<std::uint32_t>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Playbooks, AnsibleLanTest,
                         ::testing::Values(Playbook{"units.yml", 2}, Playbook{"plan.yml", 1}),
                         [](const auto& playbook) {
                           return std::string(playbook.param.file).substr(0, 4) == "unit" ? "Units"
                                                                                          : "Plan";
                         });

// Two sites, each a LAN of its own whose PC the site's host stands for: one play of
// commission.yml (the playbook of docs/ansible.md) sets both, with the modules of each host running
// in that host's PC. The playbook finds kzd01ctl on the PATH, as on a real site host.
class AnsibleSitesTest : public ::testing::Test, protected AnsibleCollection {
 protected:
  static void SetUpTestSuite() { Install(); }
  static void TearDownTestSuite() { Remove(); }

  void SetUp() override {
    RequireCollection();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    for (auto& lan : sites_) {
      lan = std::make_unique<TestLan>(kUnits, 0);
      if (!lan->Error().empty()) {
        GTEST_SKIP() << lan->Error();
      }
      for (std::size_t unit = 0; unit < kUnits; ++unit) {
        ASSERT_EQ(lan->StartSim(unit, kUnitFiles[unit]), "");
      }
    }
  }

  void TearDown() override {
    for (auto& lan : sites_) {
      lan.reset();
    }
  }

  // The inventory: host hall on the first LAN, theatre on the second, each with its rows.
  std::string WriteInventory() {
    const std::string path = test::ProcessTempDir() + "/kzd-ansible-sites.json";
    const std::string programs = std::filesystem::path(KZD01CTL_PATH).parent_path();
    json hosts = json::object();
    for (std::size_t site = 0; site < kSites; ++site) {
      json rows = TwoUnits();
      rows[0]["name"] = std::string(kSiteNames[site]) + " 1";
      rows[1]["name"] = std::string(kSiteNames[site]) + " 2";
      hosts[kSiteNames[site]] = {{"ansible_connection", "local"},
                                 {"ansible_python_interpreter",
                                  "ip netns exec " + sites_[site]->PcHostName() + " env PATH=" +
                                      programs + ":/usr/bin:/bin " + "/usr/bin/python3"},
                                 {"venue_units", rows}};
    }
    std::ofstream(path) << json{{"all", {{"children", {{"venues", {{"hosts", hosts}}}}}}}};
    return path;
  }

  PlaybookRun RunCommission(const std::string& inventory) {
    const test::ProgramResult run =
        test::RunProgram("env", PlaybookCommand(inventory, "commission.yml"));
    return ReadPlaybookOutput(run.exitCode, run.out + run.err);
  }

  static constexpr std::size_t kSites = 2;
  static constexpr const char* kSiteNames[kSites] = {"hall", "theatre"};
  std::unique_ptr<TestLan> sites_[kSites];
};

TEST_F(AnsibleSitesTest, OnePlayCommissionsBothSitesAndASecondPlayWritesNothing) {
  const std::string inventory = WriteInventory();
  PlaybookRun first = RunCommission(inventory);
  EXPECT_EQ(first.exitCode, 0) << first.output;
  std::vector<std::uint32_t> written[kSites];
  for (std::size_t site = 0; site < kSites; ++site) {
    EXPECT_EQ(first.recaps[kSiteNames[site]]["changed"], 1) << first.output;
    // HALL 1, THEATRE 2 ...: each site's units hold that site's rows.
    for (std::size_t unit = 0; unit < kUnits; ++unit) {
      std::string expected = std::string(kSiteNames[site]) + " " + std::to_string(unit + 1);
      std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
      EXPECT_EQ(NameOf(test::StateOf(*sites_[site], unit)).substr(0, expected.size()), expected);
    }
    written[site] = test::SettingRequests(*sites_[site], kUnits);
  }

  PlaybookRun second = RunCommission(inventory);
  EXPECT_EQ(second.exitCode, 0) << second.output;
  for (std::size_t site = 0; site < kSites; ++site) {
    EXPECT_EQ(second.recaps[kSiteNames[site]]["changed"], 0) << second.output;
    EXPECT_EQ(second.recaps[kSiteNames[site]]["failed"], 0);
    EXPECT_EQ(test::SettingRequests(*sites_[site], kUnits), written[site]) << kSiteNames[site];
  }
}

// Three units unlike each other, in the PC's subnet: newer firmware in Europe with two bands
// and channels of its own, older firmware, and one that does not report its device
// information.
constexpr std::size_t kRoundTripUnits = 3;
constexpr const char* kRoundTripUnitFiles[kRoundTripUnits] = {
    R"([{"mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
         "version": "1.25", "location": 3, "targetTx": 10, "remoteCh": 6, "customCh": 1}])",
    R"([{"mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
         "version": "1.22", "bandCode": 110, "remoteCh": 3}])",
    R"([{"mac": "00:00:5E:00:53:03", "name": "Balcony", "ip": "10.201.0.13",
         "faults": {"refuseDeviceInfo": true}}])"};

class AnsibleRoundTripTest : public ::testing::Test, protected AnsibleCollection {
 protected:
  static void SetUpTestSuite() { Install(); }
  static void TearDownTestSuite() { Remove(); }

  void SetUp() override { StartLan(kRoundTripUnitFiles); }

  void TearDown() override { lan_.reset(); }
};

// What units_info returns, given back to plan as its rows, is what the units hold: plan reports
// every unit unchanged and no unit gets a setting request. kzd01ctl's own `search --json`, in
// its own keys, does the same as rows.
TEST_F(AnsibleRoundTripTest, UnitsInfoAppliedThroughPlanChangesNothing) {
  const test::ProgramCall search = lan_->PcCall(KZD01CTL_PATH, {"--json", "search"});
  const test::ProgramResult searched = test::RunProgram(search.path, search.arguments);
  ASSERT_EQ(searched.exitCode, 0) << searched.err;
  const json toolUnits = json::parse(searched.out);
  ASSERT_EQ(toolUnits.size(), kRoundTripUnits) << searched.out;
  const json vars = {{"kzd01ctl", KZD01CTL_PATH}, {"tool_units", toolUnits}};

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--check", "--diff"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(options.empty() ? "applied" : "--check --diff");
    PlaybookRun run = RunInPc(*lan_, "roundtrip.yml", vars, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.recaps[kHost]["changed"], 0) << run.output;
    // units_info, then the two plan tasks.
    ASSERT_EQ(run.results.size(), 3u) << run.output;
    json& listed = run.results[0]["units"];
    ASSERT_EQ(listed.size(), kRoundTripUnits) << run.output;
    // Lists as the options take them, and snake_case keys within codes too.
    const auto newer = std::find_if(listed.begin(), listed.end(),
                                    [](const json& unit) { return unit["mac"] == kNewerMac; });
    ASSERT_NE(newer, listed.end()) << listed;
    EXPECT_EQ((*newer)["target_tx"], json::array({"CE4248", "CE6267"}));
    EXPECT_EQ((*newer)["remote_ch"], json::array({"CH19", "CH24"}));
    EXPECT_EQ((*newer)["codes"]["custom_ch"], 1);
    for (std::size_t task = 1; task < 3; ++task) {
      json& units = run.results[task]["units"];
      ASSERT_EQ(units.size(), kRoundTripUnits) << "task " << task << ":\n" << run.output;
      for (const json& unit : units) {
        if (options.empty()) {
          EXPECT_EQ(unit["outcome"], "unchanged") << unit;
        } else {
          EXPECT_EQ(unit["changes"], json::array()) << unit;
        }
      }
    }
  }
  EXPECT_EQ(test::SettingRequests(*lan_, kRoundTripUnits),
            (std::vector<std::uint32_t>(kRoundTripUnits, 0)));
}

}  // namespace
}  // namespace kzd

// kzd01ctl set against kzd01-sim on a namespaced LAN: what the units hold afterwards, what a
// new search lists, and the refusals and failures a script sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "json_result.h"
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
constexpr const auto& kUnitFiles = test::kSettingUnitFiles;

class Kzd01ctlSetLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_ = std::make_unique<TestLan>(4, 1);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    for (std::size_t unit = 0; unit < 4; ++unit) {
      ASSERT_EQ(lan_->StartSim(unit, kUnitFiles[unit]), "");
    }
    ASSERT_EQ(lan_->EnterPc(), "");
  }

  void TearDown() override { lan_.reset(); }

  static test::ProgramResult Run(const std::vector<std::string>& arguments) {
    return test::RunProgram(KZD01CTL_PATH, arguments);
  }

  sim::UnitState StateOf(std::size_t unit) { return test::StateOf(*lan_, unit); }

  // The unit's entry in a fresh `search --json`.
  json Listed(const std::string& mac) {
    const test::ProgramResult search = Run({"--json", "search"});
    EXPECT_EQ(search.exitCode, 0) << search.err;
    for (const json& unit : json::parse(search.out)) {
      if (unit["mac"] == mac) {
        return unit;
      }
    }
    ADD_FAILURE() << mac << " not listed";
    return json::object();
  }

  std::unique_ptr<TestLan> lan_;
};

TEST_F(Kzd01ctlSetLanTest, NewerUnitTakesNameAddressMaskAndRadioPlan) {
  const test::ProgramResult set =
      Run({"--timings", "set", kNewerMac, "--name", "hall 1", "--ip", "10.201.0.50", "--mask",
           "255.255.0.0", "--location", "europe", "--target-tx", "CE3338,ce6267", "--remote-ch",
           "CH14"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_NE(set.err.find("The setting is completed"), std::string::npos) << set.err;
  // The sequence alone, timed apart from the search and the probe: at least the two seconds
  // the unit is given after acknowledging its new address, and short of the two further
  // read-backs of a unit slow to take its address. The search before it, timed in the same
  // run against its nominal time, tells how much this machine's load stretches timers now;
  // the bound stretches with it.
  const std::size_t timing = set.err.find("timing setting-ms=");
  ASSERT_NE(timing, std::string::npos) << set.err;
  const double settingMs = std::stod(set.err.substr(timing + 18));
  double searchMs = 0;
  int nominalMs = 0;
  const std::size_t searchTiming = set.err.find("timing search-ms=");
  ASSERT_NE(searchTiming, std::string::npos) << set.err;
  ASSERT_EQ(std::sscanf(set.err.c_str() + searchTiming, "timing search-ms=%lf nominal-ms=%d",
                        &searchMs, &nominalMs),
            2)
      << set.err;
  const double stretch = std::max(1.0, searchMs / nominalMs);
  EXPECT_GE(settingMs, 2000.0);
  EXPECT_LT(settingMs, 4000.0 * stretch) << "search stretched " << stretch << " times";

  const sim::UnitState state = StateOf(0);
  EXPECT_EQ(NameOf(state), "HALL 1          ");
  EXPECT_EQ(state.ip, HostOrder("10.201.0.50"));
  EXPECT_EQ(state.mask, HostOrder("255.255.0.0"));
  EXPECT_EQ(state.location, 3);
  EXPECT_EQ(state.targetTx, 0x09);
  EXPECT_EQ(state.remoteCh, 0x81);
  EXPECT_EQ(state.customCh, 1);

  const json listed = Listed(kNewerMac);
  EXPECT_EQ(listed["ip"], "10.201.0.50");
  EXPECT_EQ(listed["mask"], "255.255.0.0");
  EXPECT_EQ(listed["location"], "Europe");
  EXPECT_EQ(listed["targetTx"], "CE3338,CE6267");
  EXPECT_EQ(listed["remoteCh"], "CH14");
}

TEST_F(Kzd01ctlSetLanTest, OlderUnitTakesOneBandWithItsDefaultChannels) {
  const test::ProgramResult twoBands = Run({"set", kOlderMac, "--target-tx", "WM,WH"});
  EXPECT_EQ(twoBands.exitCode, 2);
  EXPECT_NE(twoBands.err.find("cannot select serveral Target TXs"), std::string::npos)
      << twoBands.err;

  const test::ProgramResult set =
      Run({"set", kOlderMac, "--name", "stage 2", "--target-tx", "WM", "--remote-ch", "default"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  const sim::UnitState state = StateOf(1);
  EXPECT_EQ(NameOf(state), "STAGE 2         ");
  EXPECT_EQ(state.ip, HostOrder("10.201.0.12"));
  EXPECT_EQ(state.bandCode, 105);
  EXPECT_EQ(state.remoteCh, 0x06);
  EXPECT_EQ(state.customCh, 0);

  const json listed = Listed(kOlderMac);
  EXPECT_EQ(listed["name"], "STAGE 2         ");
  EXPECT_EQ(listed["location"], "Japan");
  EXPECT_EQ(listed["targetTx"], "WM");
  EXPECT_EQ(listed["remoteCh"], "CH19,CH24");
}

TEST_F(Kzd01ctlSetLanTest, AnAddressInUseOrAnUnacknowledgedMaskLeavesTheUnitsNames) {
  const test::ProgramResult taken = Run({"set", kNewerMac, "--name", "x", "--ip", "10.201.0.12"});
  EXPECT_EQ(taken.exitCode, 2);
  EXPECT_NE(taken.err.find("Specified IP has already\nbeen used with other devices."),
            std::string::npos)
      << taken.err;
  const sim::UnitState untouched = StateOf(0);
  EXPECT_EQ(NameOf(untouched).substr(0, 10), "Stage Left");
  EXPECT_EQ(untouched.requestCounts.count(kCommandSubnetMask), 0u);
  EXPECT_EQ(untouched.requestCounts.count(kCommandName), 0u);

  const test::ProgramResult deaf = Run({"set", kMaskDeafMac, "--name", "x"});
  EXPECT_EQ(deaf.exitCode, 1);
  EXPECT_NE(deaf.err.find("The setting is failed.\nSubnetmask setting error"), std::string::npos)
      << deaf.err;
  const sim::UnitState unnamed = StateOf(2);
  EXPECT_EQ(NameOf(unnamed).substr(0, 7), "Balcony");
  EXPECT_EQ(unnamed.requestCounts.count(kCommandName), 0u);
}

// With --json the setting's outcome is one object, as apply reports each unit's; a setting the
// checks refuse before it starts prints none.
TEST_F(Kzd01ctlSetLanTest, WithJsonTheOutcomeIsOneObject) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    json out;  // null: nothing on stdout
  };
  const Case cases[] = {
      {{"--json", "set", kOlderMac, "--name", "json 1"},
       0,
       {{"mac", kOlderMac},
        {"name", "JSON 1"},
        {"outcome", "completed"},
        {"message", "The setting is completed"}}},
      {{"set", kMaskDeafMac, "--name", "x", "--json"},
       1,
       {{"mac", kMaskDeafMac},
        {"name", "Balcony"},
        {"outcome", "failed"},
        {"message", "The setting is failed. Subnetmask setting error"}}},
      {{"--json", "set", kNewerMac, "--ip", "10.201.0.12"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    SCOPED_TRACE(line);
    test::ExpectJsonResult(Run(c.arguments), c.exitCode, c.out);
  }
}

TEST_F(Kzd01ctlSetLanTest, UnitInAnotherSubnetIsSetAndFoundAtItsNewAddress) {
  const test::ProgramResult set = Run({"set", kFarMac, "--ip", "198.51.100.50"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(StateOf(3).ip, HostOrder("198.51.100.50"));
  EXPECT_EQ(Listed(kFarMac)["ip"], "198.51.100.50");
}

}  // namespace
}  // namespace kzd

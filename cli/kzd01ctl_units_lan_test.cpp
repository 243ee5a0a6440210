// kzd01ctl search, selfcheck and blink against kzd01-sim on a namespaced LAN: the program
// runs in the PC host as a script would run it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "json_result.h"
#include "run_program.h"
#include "test_lan.h"
#include "wire_format.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::ProgramResult;
using test::TestLan;

// Host 0: newer firmware in Europe on PoE.
constexpr const char* kPoeUnit = R"([{
  "mac": "00:00:5E:00:53:01", "name": "Stage Left", "ip": "10.201.0.11",
  "version": "1.25", "location": 3, "targetTx": 10, "bandCode": 40, "remoteCh": 6,
  "customCh": 1, "powerSource": "poe"}])";
// Host 1: older firmware on AC.
constexpr const char* kOldUnit = R"([{
  "mac": "00:00:5E:00:53:02", "name": "Stage Right", "ip": "10.201.0.12",
  "version": "1.22", "bandCode": 110, "remoteCh": 3, "powerSource": "ac"}])";
// Host 2 answers broadcasts but claims an address its host does not have, so nothing sent to
// that address reaches it.
constexpr const char* kStrayUnit = R"([{
  "mac": "00:00:5E:00:53:03", "name": "Stray", "ip": "10.201.0.99",
  "version": "1.23", "location": 1, "targetTx": 5, "remoteCh": 1}])";
// Host 3, in the other subnet: refuses the device information.
constexpr const char* kNoInfoUnit = R"([{
  "mac": "00:00:5E:00:53:04", "name": "Balcony", "ip": "198.51.100.11", "mask": "255.255.255.0",
  "faults": {"refuseDeviceInfo": true}}])";

ProgramResult Kzd01ctl(const std::vector<std::string>& arguments) {
  return test::RunProgram(KZD01CTL_PATH, arguments);
}

class Kzd01ctlUnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan = std::make_unique<TestLan>(4, 1);
    if (!lan->Error().empty()) {
      GTEST_SKIP() << lan->Error();
    }
    ASSERT_EQ(lan->StartSim(0, kPoeUnit), "");
    ASSERT_EQ(lan->StartSim(1, kOldUnit), "");
    ASSERT_EQ(lan->StartSim(2, kStrayUnit, {}, /*moveAddress=*/false), "");
    ASSERT_EQ(lan->StartSim(3, kNoInfoUnit), "");
    ASSERT_EQ(lan->EnterPc(), "");
  }

  void TearDown() override { lan.reset(); }

  std::unique_ptr<TestLan> lan;
};

TEST_F(Kzd01ctlUnitsTest, SearchListsEveryUnitWithTheTextsOfTheList) {
  const ProgramResult result = Kzd01ctl({"--json", "search"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json units = json::parse(result.out);
  ASSERT_EQ(units.size(), 4u) << result.out;

  std::map<std::string, json> byMac;
  std::set<int> numbers;
  for (const json& unit : units) {
    byMac[unit["mac"]] = unit;
    numbers.insert(unit["number"].get<int>());
  }
  EXPECT_EQ(numbers, (std::set<int>{0, 1, 2, 3}));
  const auto texts = [&](const std::string& mac) {
    const json& unit = byMac.at(mac);
    return std::vector<std::string>{unit["name"],     unit["ip"],       unit["mask"],
                                    unit["location"], unit["targetTx"], unit["remoteCh"],
                                    unit["version"]};
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(texts("00:00:5E:00:53:01"), (Texts{"Stage Left", "10.201.0.11", "255.255.255.0",
                                               "Europe", "CE4248,CE6267", "CH19,CH24", "1.25"}));
  EXPECT_EQ(texts("00:00:5E:00:53:02"), (Texts{"Stage Right", "10.201.0.12", "255.255.255.0",
                                               "Japan", "WH", "CH14,CH19", "1.22"}));
  EXPECT_EQ(texts("00:00:5E:00:53:03"),
            (Texts{"Stray", "10.201.0.99", "255.255.255.0", "Japan", "WL,WH", "CH14", "1.23"}));
  EXPECT_EQ(texts("00:00:5E:00:53:04"), (Texts{"Balcony", "198.51.100.11", "255.255.255.0",
                                               "Unknown", "Unknown", "Unknown", "Old"}));
  const json& poe = byMac.at("00:00:5E:00:53:01");
  EXPECT_EQ(poe["newFirmware"], true);
  EXPECT_EQ(
      poe["codes"],
      (json{
          {"location", 3}, {"targetTx", 10}, {"bandCode", 40}, {"remoteCh", 6}, {"customCh", 1}}));
  EXPECT_EQ(byMac.at("00:00:5E:00:53:04")["infoUnsupported"], true);

  const ProgramResult table = Kzd01ctl({"search"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(table.out.substr(0, table.out.find('\n')),
            "Name         Mac Address        IP Address     Subnet Mask    Location  Target TX  "
            "    Remote CH  Version");
}

// The quick search lists what the five passes list, the unit that refuses its device
// information included, in a fraction of their time.
TEST_F(Kzd01ctlUnitsTest, QuickSearchListsWhatTheFullOneListsInLessTime) {
  const auto timed = [](const std::vector<std::string>& arguments, long long& ms) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = Kzd01ctl(arguments);
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
             .count();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, json> byMac;
    for (json unit : json::parse(result.out)) {
      unit.erase("number");  // the order units answered in
      byMac[unit["mac"]] = unit;
    }
    return byMac;
  };
  long long fullMs = 0;
  long long quickMs = 0;
  const auto full = timed({"--json", "search"}, fullMs);
  const auto quick = timed({"--json", "search", "--quick"}, quickMs);
  EXPECT_EQ(full.size(), 4u);
  EXPECT_EQ(quick, full);
  EXPECT_LT(quickMs * 2, fullMs) << quickMs << " ms quick, " << fullMs << " ms full";
}

TEST_F(Kzd01ctlUnitsTest, SelfCheckAndBlinkReachTheUnitOnItsOwnAddress) {
  const ProgramResult poe = Kzd01ctl({"--timings", "selfcheck", "00:00:5e:00:53:01"});
  EXPECT_EQ(poe.exitCode, 0) << poe.err;
  EXPECT_EQ(poe.out,
            "Self Check Start!\n"
            "EEPROM test ... OK!\n"
            "FlashROM test ... OK!\n"
            "RM module test ... OK!\n"
            "Power Source is PoE!\n"
            "Self Check Complete!\n");
  // --timings reports the search and the self check apart; a unit that answers at once needs
  // none of the 500 ms reply waits.
  double searchMs = 0;
  int nominalMs = 0;
  int listed = 0;
  double checkMs = 0;
  ASSERT_EQ(std::sscanf(poe.err.c_str(),
                        "timing search-ms=%lf nominal-ms=%d listed=%d\ntiming selfcheck-ms=%lf",
                        &searchMs, &nominalMs, &listed, &checkMs),
            4)
      << poe.err;
  EXPECT_EQ(nominalMs, 5305);
  EXPECT_GE(searchMs, nominalMs);
  EXPECT_EQ(listed, 4);
  // Short of one reply wait, stretched as much as this run's search was against its nominal
  // time: the machine's load slows both alike.
  EXPECT_LT(checkMs, kReplyWaitUs / 1000.0 * std::max(1.0, searchMs / nominalMs));

  const ProgramResult stray = Kzd01ctl({"selfcheck", "00:00:5E:00:53:03"});
  EXPECT_EQ(stray.exitCode, 1);
  EXPECT_EQ(stray.out, "");
  EXPECT_EQ(stray.err,
            "kzd01ctl: Please match an IP address system of KZD-01 with a PC.\nOr please set it in "
            "other IP addresses because an IP address of \nchosen KZD-01 may collide with the IP "
            "address of other network devices.\n");

  const ProgramResult blink = Kzd01ctl({"blink", "00:00:5E:00:53:02"});
  EXPECT_EQ(blink.exitCode, 0) << blink.err;
  sim::UnitFile state;
  ASSERT_EQ(lan->ReadState(1, state), "");
  ASSERT_EQ(state.units.size(), 1u);
  EXPECT_EQ(state.units[0].first.ledBlinks, 1u);

  const ProgramResult missing = Kzd01ctl({"blink", "00:00:5E:00:53:09"});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("no unit with MAC 00:00:5E:00:53:09"), std::string::npos);
}

// With --json, selfcheck and blink print one object: the unit, the outcome and, for the self
// check, the report's lines; a unit the checks turn away is a failed outcome with the message.
TEST_F(Kzd01ctlUnitsTest, SelfCheckAndBlinkReportAsJson) {
  const std::string unreachable =
      "Please match an IP address system of KZD-01 with a PC. Or please set it in other IP "
      "addresses because an IP address of chosen KZD-01 may collide with the IP address of "
      "other network devices.";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    json out;  // null: nothing on stdout
  };
  const Case cases[] = {
      {{"--json", "selfcheck", "00:00:5e:00:53:01"},
       0,
       {{"mac", "00:00:5E:00:53:01"},
        {"name", "Stage Left"},
        {"outcome", "passed"},
        {"message", ""},
        {"report",
         {"Self Check Start!", "EEPROM test ... OK!", "FlashROM test ... OK!",
          "RM module test ... OK!", "Power Source is PoE!", "Self Check Complete!"}}}},
      {{"selfcheck", "00:00:5E:00:53:03", "--json"},
       1,
       {{"mac", "00:00:5E:00:53:03"},
        {"name", "Stray"},
        {"outcome", "failed"},
        {"message", unreachable},
        {"report", json::array()}}},
      {{"--json", "blink", "00:00:5E:00:53:02"},
       0,
       {{"mac", "00:00:5E:00:53:02"},
        {"name", "Stage Right"},
        {"outcome", "completed"},
        {"message", ""}}},
      {{"--json", "blink", "00:00:5E:00:53:03"},
       1,
       {{"mac", "00:00:5E:00:53:03"},
        {"name", "Stray"},
        {"outcome", "failed"},
        {"message", unreachable}}},
      // No unit to report on: the message alone, on stderr.
      {{"--json", "blink", "00:00:5E:00:53:09"}, 3, nullptr},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    SCOPED_TRACE(line);
    test::ExpectJsonResult(Kzd01ctl(c.arguments), c.exitCode, c.out);
  }
  sim::UnitFile state;
  ASSERT_EQ(lan->ReadState(1, state), "");
  ASSERT_EQ(state.units.size(), 1u);
  EXPECT_EQ(state.units[0].first.ledBlinks, 1u);
}

// 254 units answer each broadcast in one burst. Every poll reads all that is waiting, so one
// search lists them all; read one datagram per poll, the same first few answer every pass.
TEST(Kzd01ctlBurst, OneSearchLists254Units) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, "", {"--units", "254", "--first-ip", "10.201.0.2"}, false), "");
  ASSERT_EQ(lan.EnterPc(), "");

  const ProgramResult all = Kzd01ctl({"--json", "search"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  std::set<std::string> macs;
  for (const json& unit : json::parse(all.out)) {
    macs.insert(unit["mac"]);
    EXPECT_NE(unit["version"], "") << unit["mac"];  // every unit's device information arrived
  }
  EXPECT_EQ(macs.size(), 254u);

  const ProgramResult oneEach = Kzd01ctl({"--json", "search", "--one-datagram-per-poll"});
  ASSERT_EQ(oneEach.exitCode, 0) << oneEach.err;
  const std::size_t listed = json::parse(oneEach.out).size();
  EXPECT_LT(listed, 254u);
  std::printf("one datagram per poll lists %zu of 254 units\n", listed);
}

}  // namespace
}  // namespace kzd

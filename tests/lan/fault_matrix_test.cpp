// The fault matrix: kzd01ctl search, set and selfcheck against a unit that loses replies,
// corrupts their checksums, sends frames for other PCs first, answers late or refuses a command.
// Each row runs on a LAN of its own and all rows of an operation run at the same time. Every
// row must end without a crash, within the time its waits allow, with the message the tool
// gives for that fault, and with the unit holding what its replies acknowledged.
//
// Each row prints one line of the matrix ("matrix | operation | case | what it showed").
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_program.h"
#include "setting_fault_rows.h"
#include "test_lan.h"
#include "unit_requests.h"
#include "wire_format.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::ProgramResult;
using test::TestLan;
using namespace test::fault_rows;

constexpr const char* kUnitMac = "00:00:5E:00:53:01";
constexpr const char* kWitnessMac = "00:00:5E:00:53:02";
constexpr const char* kUnreachable =
    "Please match an IP address system of KZD-01 with a PC.\nOr please set it in other IP "
    "addresses because an IP address of \nchosen KZD-01 may collide with the IP address of other "
    "network devices.";

// The unit under test on unit host 0, 10.201.0.11: newer firmware in Europe (Target TX
// CE4248,CE6267, Remote CH CH19,CH24) or older firmware on band 110 (Japan, WH, CH14,CH19).
std::string UnitFile(const char* version, const char* faults) {
  const bool older = std::string(version) == kOlder;
  return std::string(R"([{"mac": ")") + kUnitMac +
         R"(", "name": "Stage Left", "ip": "10.201.0.11", "version": ")" + version +
         (older ? R"(", "location": 0, "targetTx": 0, "bandCode": 110, "remoteCh": 3)"
                : R"(", "location": 3, "targetTx": 10, "bandCode": 40, "remoteCh": 6)") +
         R"(, "faults": )" + faults + "}]";
}

// The list's texts of a unit: name, IP, mask, location, Target TX, Remote CH, version.
using Texts = std::vector<std::string>;

Texts TextsOf(const json& unit) {
  return {unit["name"],     unit["ip"],       unit["mask"],   unit["location"],
          unit["targetTx"], unit["remoteCh"], unit["version"]};
}

Texts ExpectedTexts(const char* version) {
  if (std::string(version) == kOlder) {
    return {"Stage Left", "10.201.0.11", "255.255.255.0", "Japan", "WH", "CH14,CH19", "1.22"};
  }
  return {"Stage Left",    "10.201.0.11", "255.255.255.0", "Europe",
          "CE4248,CE6267", "CH19,CH24",   "1.25"};
}

const Texts kUnknownTexts = {"Stage Left", "10.201.0.11", "255.255.255.0", "Unknown", "Unknown",
                             "Unknown",    "Old"};

std::string OneLine(std::string text) {
  for (char& ch : text) {
    ch = ch == '\n' ? ' ' : ch;
  }
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

void PrintRow(const char* operation, const char* row, const ProgramResult& result,
              const std::string& showed) {
  std::printf("matrix | %-9s | %-34s | exit %d, %.1f s | %s\n", operation, row, result.exitCode,
              result.seconds, showed.c_str());
}

// One LAN per row with the row's unit (and, where given, a healthy witness unit beside it).
class FaultMatrixTest : public ::testing::Test {
 protected:
  struct Lan {
    std::unique_ptr<TestLan> lan;
    std::string error;
  };

  // Builds the LANs; false (the test then skips or fails) when one could not be built.
  bool BuildLans(const std::vector<std::string>& unitFiles, bool witness) {
    for (const std::string& file : unitFiles) {
      auto lan = std::make_unique<TestLan>(witness ? 2 : 1, 0);
      if (!lan->Error().empty()) {
        skipReason_ = lan->Error();
        return false;
      }
      std::string error = lan->StartSim(0, file);
      if (error.empty() && witness) {
        error = lan->StartSim(1, std::string(R"([{"mac": ")") + kWitnessMac +
                                     R"(", "name": "Witness", "ip": "10.201.0.12"}])");
      }
      EXPECT_EQ(error, "");
      lans_.push_back(std::move(lan));
    }
    return true;
  }

  // Runs kzd01ctl with these arguments in every LAN's PC host at the same time.
  std::vector<ProgramResult> RunEverywhere(const std::vector<std::string>& arguments) {
    std::vector<test::ProgramCall> calls;
    for (const auto& lan : lans_) {
      calls.push_back(lan->PcCall(KZD01CTL_PATH, arguments));
    }
    return test::RunProgramsTogether(calls);
  }

  // Each row has a LAN of its own with the one unit on host 0.
  sim::UnitState StateOf(std::size_t row) { return test::StateOf(*lans_[row], 0); }

  std::vector<std::unique_ptr<TestLan>> lans_;
  std::string skipReason_;
};

// --- search ------------------------------------------------------------------------------

enum class Listing {
  kWithInfo,     // listed with its location, bands, channels and version
  kUnknownInfo,  // listed with Unknown and Old
  kNotListed,
  kAsAnswered,  // lossy: if listed, with its own texts; info cells its own or still empty
};

struct SearchRow {
  const char* name;
  const char* version;
  const char* faults;
  Listing listing;
};

const SearchRow kSearchRows[] = {
    {"no fault", kNewer, "{}", Listing::kWithInfo},
    {"10 % reply loss", kNewer, R"({"dropShare": 0.1})", Listing::kAsAnswered},
    {"30 % reply loss", kNewer, R"({"dropShare": 0.3})", Listing::kAsAnswered},
    {"50 % reply loss", kNewer, R"({"dropShare": 0.5})", Listing::kAsAnswered},
    {"corrupted checksums", kNewer, R"({"corruptChecksum": true})", Listing::kNotListed},
    {"3 frames for other PCs first", kNewer, R"({"foreignFramesFirst": 3})", Listing::kWithInfo},
    // The fourth foreign frame ends a wait, but the poll goes on reading and takes the reply.
    {"4 frames for other PCs first", kNewer, R"({"foreignFramesFirst": 4})", Listing::kWithInfo},
    // A pass collects search replies for about 110 ms; later ones meet the device-information
    // polls, which skip them.
    {"replies 300 ms late", kNewer, R"({"replyDelayMs": 300})", Listing::kNotListed},
    {"search refused", kNewer, R"({"refuse": ["CMD_SEARCH"]})", Listing::kNotListed},
    {"device information refused", kNewer, R"({"refuseDeviceInfo": true})", Listing::kUnknownInfo},
    {"older firmware", kOlder, "{}", Listing::kWithInfo},
};

TEST_F(FaultMatrixTest, Search) {
  std::vector<std::string> files;
  for (const SearchRow& row : kSearchRows) {
    files.push_back(UnitFile(row.version, row.faults));
  }
  if (!BuildLans(files, /*witness=*/true)) {
    GTEST_SKIP() << skipReason_;
  }
  const std::vector<ProgramResult> results = RunEverywhere({"--json", "search"});
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchRow& row = kSearchRows[i];
    const ProgramResult& result = results[i];
    SCOPED_TRACE(row.name);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_LT(result.seconds, results[0].seconds + kSlackSeconds);
    EXPECT_LT(results[0].seconds, kSearchSeconds * kBusyMachineFactor);
    const json units = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(units.is_array()) << result.out;
    std::map<std::string, Texts> listed;
    for (const json& unit : units) {
      listed[unit["mac"]] = TextsOf(unit);
    }
    EXPECT_EQ(listed[kWitnessMac],
              (Texts{"Witness", "10.201.0.12", "255.255.255.0", "Japan", "WL", "CH19", "1.25"}));

    const bool found = listed.contains(kUnitMac);
    std::string showed = found ? "listed" : "not listed";
    switch (row.listing) {
      case Listing::kWithInfo:
        EXPECT_EQ(listed[kUnitMac], ExpectedTexts(row.version));
        break;
      case Listing::kUnknownInfo:
        EXPECT_EQ(listed[kUnitMac], kUnknownTexts);
        break;
      case Listing::kNotListed:
        EXPECT_FALSE(found);
        break;
      case Listing::kAsAnswered: {
        if (!found) {
          break;
        }
        Texts texts = listed[kUnitMac];
        const Texts expected = ExpectedTexts(row.version);
        const bool infoArrived = texts[6] != "";
        showed += infoArrived ? " with its device information" : " without device information";
        if (!infoArrived) {
          texts.resize(3);
          EXPECT_EQ(texts, Texts(expected.begin(), expected.begin() + 3));
        } else {
          EXPECT_EQ(texts, expected);
        }
        break;
      }
    }
    if (found && row.listing != Listing::kAsAnswered) {
      showed += " (" + listed[kUnitMac][3] + ", " + listed[kUnitMac][4] + ", " +
                listed[kUnitMac][6] + ")";
    }
    PrintRow("search", row.name, result, showed + "; witness listed");
  }
}

// --- set ---------------------------------------------------------------------------------

constexpr const char* kNewIp = "10.201.0.77";

std::string FinalMessage(const std::string& err) {
  for (const char* message : kSettingMessages) {
    if (err.find(message) != std::string::npos) {
      return message;
    }
  }
  return {};
}

TEST_F(FaultMatrixTest, Set) {
  std::vector<std::string> files;
  for (const SetRow& row : kSetRows) {
    files.push_back(UnitFile(row.version, row.faults));
  }
  if (!BuildLans(files, /*witness=*/false)) {
    GTEST_SKIP() << skipReason_;
  }
  const std::vector<ProgramResult> results =
      RunEverywhere({"set", kUnitMac, "--name", "Foyer East", "--ip", kNewIp});
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SetRow& row = kSetRows[i];
    const ProgramResult& result = results[i];
    SCOPED_TRACE(row.name);
    const sim::UnitState state = StateOf(i);
    if (row.message == nullptr && result.exitCode == 3) {
      // Every search reply of the unit was lost: nothing may have been sent to it.
      EXPECT_NE(result.err.find("no unit with MAC"), std::string::npos) << result.err;
      EXPECT_EQ(Count(state, kMask), 0u);
      PrintRow("set", row.name, result, "not found by the search; nothing written");
      continue;
    }
    const std::string message = FinalMessage(result.err);
    ASSERT_NE(message, "") << "no setting message: " << result.err;
    const bool completed = message == kSettingMessages[0];
    EXPECT_EQ(result.exitCode, completed ? 0 : 1) << result.err;
    if (row.message != nullptr) {
      EXPECT_EQ(message, row.message);
    }
    // The search, the 1 s probe of the new address and 2 s of settling take the baseline's
    // time; the faults add at most the waits of their failures and retries.
    EXPECT_LT(result.seconds, results[0].seconds + row.settingSeconds + kSlackSeconds);
    EXPECT_LT(results[0].seconds, (kSearchSeconds + 1.0 + 3.0) * kBusyMachineFactor);

    // The unit holds what it acknowledged; a step that failed stopped the ones behind it.
    const std::string name(state.name.begin(), state.name.end());
    if (completed) {
      EXPECT_EQ(name, kNewName);
      EXPECT_EQ(state.ip, ntohl(inet_addr(kNewIp)));
    }
    if (message == kSettingMessages[1]) {
      EXPECT_EQ(Count(state, kName), 0u);
    }
    if (message == kSettingMessages[1] || message == kSettingMessages[2]) {
      EXPECT_EQ(Count(state, kTarget) + Count(state, kBand) + Count(state, kCustom), 0u);
    }
    if (message != kSettingMessages[0] && message != kSettingMessages[4]) {
      EXPECT_EQ(Count(state, kIp), 0u);
      EXPECT_EQ(state.ip, ntohl(inet_addr("10.201.0.11")));
    }
    for (const auto& [command, count] : row.requests) {
      EXPECT_EQ(Count(state, command), count) << "requests of command " << int(command);
    }
    std::string showed = OneLine(message);
    showed += "; unit holds name \"" + OneLine(name.c_str()) + "\", " +
              (state.ip == ntohl(inet_addr(kNewIp)) ? "the new address" : "its old address");
    PrintRow("set", row.name, result, showed);
  }
}

// --- self check ----------------------------------------------------------------------------

struct SelfCheckRow {
  const char* name;
  const char* version;
  const char* faults;
  int exitCode;
  // The report; nullptr where reply loss decides it.
  const char* report;
  // The most the row's faults may add to a self check without faults: the waits of the
  // reachability check and the four tests.
  double waitSeconds;
};

constexpr const char* kAllPassed =
    "Self Check Start!\nEEPROM test ... OK!\nFlashROM test ... OK!\nRM module test ... OK!\n"
    "Power Source is AC!\nSelf Check Complete!\n";

const SelfCheckRow kSelfCheckRows[] = {
    {"no fault", kNewer, "{}", 0, kAllPassed, 0},
    {"10 % reply loss", kNewer, R"({"dropShare": 0.1})", -1, nullptr, 5 * kLongestWait},
    {"30 % reply loss", kNewer, R"({"dropShare": 0.3})", -1, nullptr, 5 * kLongestWait},
    {"50 % reply loss", kNewer, R"({"dropShare": 0.5})", -1, nullptr, 5 * kLongestWait},
    // A test whose reply fails its checksum leaves no line.
    {"corrupted checksums on the tests", kNewer,
     R"({"corruptChecksum": true, "faultCommands": ["CMD_TEST_EEPROM", "CMD_TEST_FLASHROM",
        "CMD_TEST_RM_MODULE"]})",
     1, "Self Check Start!\nPower Source is AC!\nSelf Check Complete!\n", 5 * kLongestWait},
    {"3 frames for other PCs first", kNewer, R"({"foreignFramesFirst": 3})", 0, kAllPassed,
     5 * kLongestWait},
    {"4 frames for other PCs before the tests", kNewer,
     R"({"foreignFramesFirst": 4, "faultCommands": ["CMD_TEST_EEPROM", "CMD_TEST_FLASHROM",
        "CMD_TEST_RM_MODULE"]})",
     1, "Self Check Start!\nPower Source is AC!\nSelf Check Complete!\n", 5 * kLongestWait},
    // Each late reply lands in the next test's wait, which skips it and runs out.
    {"test replies 750 ms late", kNewer,
     R"({"replyDelayMs": 750, "faultCommands": ["CMD_TEST_EEPROM", "CMD_TEST_FLASHROM",
        "CMD_TEST_RM_MODULE"]})",
     1,
     "Self Check Start!\nEEPROM test ... NG!(ErrCode 0xFF)\nFlashROM test ... NG!(ErrCode 0xFF)\n"
     "RM module test ... NG!(ErrCode 0xFF)\nPower Source is AC!\nSelf Check Complete!\n",
     5 * kLongestWait},
    {"EEPROM test refused", kNewer, R"({"refuse": ["CMD_TEST_EEPROM"]})", 1,
     "Self Check Start!\nEEPROM test ... NG!(ErrCode 0x01)\nFlashROM test ... OK!\n"
     "RM module test ... OK!\nPower Source is AC!\nSelf Check Complete!\n",
     5 * kLongestWait},
    {"FlashROM test failed with 0x0A", kNewer,
     R"({"failSelfTest": {"test": "flashrom", "code": 10}})", 1,
     "Self Check Start!\nEEPROM test ... OK!\nFlashROM test ... NG!(ErrCode 0x0A)\n"
     "RM module test ... OK!\nPower Source is AC!\nSelf Check Complete!\n",
     5 * kLongestWait},
    {"RM module test failed with 0xC3", kNewer,
     R"({"failSelfTest": {"test": "rm-module", "code": 195}})", 1,
     "Self Check Start!\nEEPROM test ... OK!\nFlashROM test ... OK!\n"
     "RM module test ... NG!(ErrCode 0xC3)\nPower Source is AC!\nSelf Check Complete!\n",
     5 * kLongestWait},
    // The power-source query is also the reachability check: refused, no test is sent.
    {"power source refused", kNewer, R"({"refuse": ["CMD_POWER_SOURCE"]})", 1, "", kLongestWait},
    {"older firmware", kOlder, "{}", 0, kAllPassed, 5 * kLongestWait},
};

// Every line of a lossy report is one the report can hold, in test order.
bool ReportShapeHolds(const std::string& report) {
  const std::vector<std::vector<std::string>> forms = {
      {"Self Check Start!"},
      {"EEPROM test ... OK!", "EEPROM test ... NG!(ErrCode 0xFF)"},
      {"FlashROM test ... OK!", "FlashROM test ... NG!(ErrCode 0xFF)"},
      {"RM module test ... OK!", "RM module test ... NG!(ErrCode 0xFF)"},
      {"Power Source is AC!", "Power Source test ... NG!(ErrCode 0xFF)"},
      {"Self Check Complete!"}};
  std::size_t form = 0;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find('\n', start);
    const std::string line = report.substr(start, end - start);
    while (form < forms.size() &&
           std::find(forms[form].begin(), forms[form].end(), line) == forms[form].end()) {
      ++form;
    }
    if (form == forms.size()) {
      return false;
    }
    ++form;
    start = end + 1;
  }
  return report.starts_with("Self Check Start!\n") && report.ends_with("Self Check Complete!\n");
}

TEST_F(FaultMatrixTest, SelfCheck) {
  std::vector<std::string> files;
  for (const SelfCheckRow& row : kSelfCheckRows) {
    files.push_back(UnitFile(row.version, row.faults));
  }
  if (!BuildLans(files, /*witness=*/false)) {
    GTEST_SKIP() << skipReason_;
  }
  const std::vector<ProgramResult> results = RunEverywhere({"selfcheck", kUnitMac});
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SelfCheckRow& row = kSelfCheckRows[i];
    const ProgramResult& result = results[i];
    SCOPED_TRACE(row.name);
    EXPECT_LT(result.seconds, results[0].seconds + row.waitSeconds + kSlackSeconds);
    EXPECT_LT(results[0].seconds, kSearchSeconds * kBusyMachineFactor);
    if (row.report == nullptr && result.exitCode == 3) {
      EXPECT_NE(result.err.find("no unit with MAC"), std::string::npos) << result.err;
      PrintRow("selfcheck", row.name, result, "not found by the search");
      continue;
    }
    const bool unreachable = result.err.find(kUnreachable) != std::string::npos;
    if (row.report != nullptr) {
      EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
      EXPECT_EQ(result.out, row.report);
      EXPECT_EQ(unreachable, std::string(row.report).empty()) << result.err;
    } else if (unreachable) {
      // The power-source reply of the reachability check was lost.
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_TRUE(ReportShapeHolds(result.out)) << result.out;
      EXPECT_EQ(result.exitCode, result.out == kAllPassed ? 0 : 1) << result.err;
    }
    const sim::UnitState state = StateOf(i);
    if (unreachable) {
      EXPECT_EQ(Count(state, kCommandEepromTest), 0u);
    } else {
      EXPECT_EQ(Count(state, kCommandEepromTest), 1u);
      EXPECT_EQ(Count(state, kCommandPowerSource), 2u);
    }
    std::string showed = unreachable ? "unreachable message" : "report: ";
    if (!unreachable) {
      std::string lines = result.out;
      for (const char* frame : {"Self Check Start!\n", "Self Check Complete!\n"}) {
        lines.erase(lines.find(frame), std::string(frame).size());
      }
      for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at)) {
        lines.replace(at, 1, at + 1 == lines.size() ? "" : " / ");
      }
      showed += lines.empty() ? "no test lines" : lines;
    }
    PrintRow("selfcheck", row.name, result, showed);
  }
}

}  // namespace
}  // namespace kzd

// Unit-supplied text on its way to a terminal: a unit whose name and version are made of
// terminal controls (ESC sequences, BEL, DEL, the C1 control OSC), printf conversions and
// JSON's own quote and backslash. kzd01ctl must print them escaped in the table, exactly and
// ASCII-only in the JSON, and nowhere raw.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "run_program.h"
#include "test_lan.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::TestLan;

// ESC [2J clears a screen, BEL rings, U+009D (a byte the unit's code page leaves unassigned)
// is the C1 control that starts an operating system command.
const std::string kHostileName = "\x1B[2J\a%n%s\\\"\xC2\x9D\x7F";
const std::string kHostileVersion = "\x1B]\xC2\x9D\a";

// Bytes that must never reach a terminal from the wire: C0 controls but the line feed, DEL
// and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
std::string RawControls(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
      found += std::to_string(byte) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

TEST(HostileUnitText, NamesAndVersionsFromTheWireReachTheTerminalEscaped) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  const json unit = {{"mac", "00:00:5E:00:53:01"},
                     {"name", kHostileName},
                     {"version", kHostileVersion},
                     {"ip", "10.201.0.11"}};
  ASSERT_EQ(lan.StartSim(0, json::array({unit}).dump()), "");
  ASSERT_EQ(lan.EnterPc(), "");

  const test::ProgramResult table = test::RunProgram(KZD01CTL_PATH, {"search"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_EQ(RawControls(table.out), "");
  EXPECT_NE(table.out.find("\\x1B[2J\\x07%n%s\\\\\"\\x9D\\x7F"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("\\x1B]\\x9D\\x07"), std::string::npos) << table.out;

  const test::ProgramResult listing = test::RunProgram(KZD01CTL_PATH, {"--json", "search"});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  for (const char ch : listing.out) {
    ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "byte " << int(ch) << " in JSON";
  }
  const json units = json::parse(listing.out);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0]["name"], kHostileName);
  EXPECT_EQ(units[0]["version"], kHostileVersion);

  // The verbs acting on the unit do their work and print nothing of its name raw either. The
  // journal keeps the name as the table shows it, escaped (reversibly: a backslash is
  // doubled), so that no reader of the file ever meets a raw control.
  char state[] = "/tmp/kzd-hostile-state-XXXXXX";
  ASSERT_NE(mkdtemp(state), nullptr);
  setenv("XDG_STATE_HOME", state, 1);
  for (const std::vector<std::string>& verb :
       {std::vector<std::string>{"selfcheck", "00:00:5E:00:53:01"},
        std::vector<std::string>{"set", "00:00:5E:00:53:01", "--ip", "10.201.0.12"}}) {
    const test::ProgramResult result = test::RunProgram(KZD01CTL_PATH, verb);
    EXPECT_EQ(result.exitCode, 0) << verb[0] << ": " << result.err;
    EXPECT_EQ(RawControls(result.out), "") << verb[0];
    EXPECT_EQ(RawControls(result.err), "") << verb[0] << ": " << result.err;
  }
  const test::ProgramResult log = test::RunProgram(KZD01CTL_PATH, {"log"});
  EXPECT_EQ(log.exitCode, 0) << log.err;
  EXPECT_EQ(RawControls(log.out), "");
  EXPECT_NE(log.out.find("\\x1B[2J\\x07%n%s\\\\\"\\x9D\\x7F"), std::string::npos) << log.out;
  const test::ProgramResult journal = test::RunProgram(KZD01CTL_PATH, {"--json", "log"});
  ASSERT_EQ(journal.exitCode, 0) << journal.err;
  const json entries = json::parse(journal.out);
  ASSERT_EQ(entries.size(), 1u) << journal.out;
  EXPECT_EQ(entries[0]["name"], "\\x1B[2J\\x07%n%s\\\\\"\\x9D\\x7F");
  unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(state);
}

}  // namespace
}  // namespace kzd

// kzd01-sim's command line as a script or a trainer meets it: a bad one ends with exit status
// 2 and one line on stderr that says what is wrong and points to --help. Nothing here opens a
// socket: every line is refused before the units are made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace kzd {
namespace {

struct BadLine {
  std::vector<std::string> arguments;
  const char* message;  // what stderr says after "kzd01-sim: "
  bool pointsToHelp = true;
};

TEST(Kzd01SimTest, ABadCommandLineEndsWithStatusTwoAndOneLineThatPointsToTheHelp) {
  const BadLine cases[] = {
      {{"--no-such-option"}, "unknown option --no-such-option"},
      {{"-x"}, "unknown option -x"},
      {{"units.json"}, "unexpected argument units.json"},
      {{"--units", "2", "extra", "more"}, "unexpected argument extra"},
      {{"--units"}, "--units needs a value: N"},
      {{"--file"}, "--file needs a value: FILE"},
      {{"--interface"}, "--interface needs a value: NAME"},
      {{"--units", "0"}, "--units: Value 0 not in range 1 to 1024"},
      {{"--units", "1025"}, "--units: Value 1025 not in range 1 to 1024"},
      {{"--units", "many"}, "--units: Value many not in range 1 to 1024"},
      {{"--units", "1", "--units", "2"}, "--units is given more than once"},
      {{"--first-index", "0", "--units", "1"}, "--first-index: Value 0 not in range"},
      {{"--seed", "-1", "--units", "1"}, "--seed: \"-1\" is not a valid N"},
      {{"--reply", "multicast", "--units", "1"}, "--reply: multicast not in {broadcast,unicast}"},
      {{"--file", "/nonexistent/units.json"}, "--file: File does not exist"},
      // Refused by the simulator itself once the line is read, with the same status.
      {{}, "no units: give --file or --units", false},
      {{"--units", "1", "--first-ip", "10.0.0"},
       "--first-ip and --mask take dotted IPv4 addresses",
       false},
      {{"--units", "2", "--move-address", "--interface", "lo"},
       "--move-address needs --interface and exactly one unit",
       false},
  };
  for (const BadLine& c : cases) {
    const test::ProgramResult result = test::RunProgram(KZD_SIM_PATH, c.arguments);
    std::string line = "kzd01-sim";
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    EXPECT_EQ(result.exitCode, 2) << line << "\n" << result.err;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_EQ(result.err.rfind("kzd01-sim: " + std::string(c.message), 0), 0u) << line << "\n"
                                                                               << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << line << ": one line\n" << result.err;
    const bool pointsToHelp = result.err.ends_with(" (see kzd01-sim --help)\n");
    EXPECT_EQ(pointsToHelp, c.pointsToHelp) << line << "\n" << result.err;
  }
}

TEST(Kzd01SimTest, HelpAndVersionAnswerOnStdoutWithStatusZero) {
  const test::ProgramResult version = test::RunProgram(KZD_SIM_PATH, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "kzd01-sim " KZD_VERSION "\n");
  const test::ProgramResult help = test::RunProgram(KZD_SIM_PATH, {"--units", "2", "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_NE(help.out.find("Usage: kzd01-sim"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace kzd

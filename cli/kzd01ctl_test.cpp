// kzd01ctl as a script sees it: exit status, stdout and stderr. Nothing here needs a network.
#include <gtest/gtest.h>

#include "run_program.h"

namespace kzd {
namespace {

struct CliCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* out;  // expected within stdout
  const char* err;  // expected within stderr
};

TEST(Kzd01ctlTest, ExitCodesAndMessages) {
  const CliCase cases[] = {
      {{"--version"}, 0, "kzd01ctl 1.13.0\n", ""},
      {{"--help"}, 0, "--interface", ""},
      {{"probe", "--help"}, 0, "A.B.C.D", ""},
      {{}, 2, "", "a verb is needed: adapter probe"},
      {{"frobnicate"}, 2, "", "frobnicate"},
      {{"probe"}, 2, "", "address"},
      {{"probe", "10.0.0"}, 2, "", "malformed IPv4 address \"10.0.0\""},
      {{"probe", "10.0.0.256"}, 2, "", "\"10.0.0.256\""},
      {{"--json", "probe", "host.example"}, 2, "", "\"host.example\""},
      {{"probe", "255.255.255.255"}, 2, "cannot probe\n", "cannot be probed"},
      {{"--interface", "kzd-none0", "adapter"}, 2, "", "no network adapter named \"kzd-none0\""},
      {{"probe", "10.0.0.1", "--interface", "kzd-none0"}, 2, "", "adapters: lo"},
  };
  for (const CliCase& c : cases) {
    const test::ProgramResult result = test::RunProgram(KZD01CTL_PATH, c.arguments);
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << line << "\n" << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << line << "\n" << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << line << "\n" << result.err;
    if (c.exitCode == 2) {
      // A refused command line produces no result for a script to mistake for one.
      EXPECT_TRUE(result.out.empty() || result.out == "cannot probe\n") << line;
    }
  }
}

}  // namespace
}  // namespace kzd

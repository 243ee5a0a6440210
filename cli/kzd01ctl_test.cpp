// kzd01ctl as a script sees it: exit status, stdout and stderr. Nothing here needs a network.
#include <gtest/gtest.h>

#include "run_program.h"

namespace kzd {
namespace {

struct CliCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* out;  // expected within stdout; "" expects nothing at all
  const char* err;  // expected within stderr; "" expects nothing at all
};

TEST(Kzd01ctlTest, ExitCodesAndMessages) {
  const CliCase cases[] = {
      {.arguments = {"--version"}, .exitCode = 0, .out = "kzd01ctl 1.13.0\n", .err = ""},
      {.arguments = {"--help"}, .exitCode = 0, .out = "--interface", .err = ""},
      {.arguments = {"probe", "--help"}, .exitCode = 0, .out = "A.B.C.D", .err = ""},
      {.arguments = {}, .exitCode = 2, .out = "", .err = "a verb is needed: adapter probe"},
      {.arguments = {"frobnicate"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: unknown command frobnicate (see kzd01ctl --help)\n"},
      {.arguments = {"--jsn"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: unknown option --jsn (see kzd01ctl --help)\n"},
      {.arguments = {"search", "--quik"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: unknown option --quik (see kzd01ctl search --help)\n"},
      {.arguments = {"probe"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: A.B.C.D is missing (see kzd01ctl probe --help)\n"},
      {.arguments = {"set", "00:00:5E:00:53:01", "--name"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: --name needs a value: NAME (see kzd01ctl set --help)\n"},
      // Locations by name, in any case, as the plan and the completion take them; not by number.
      {.arguments = {"set", "00:00:5E:00:53:01", "--location", "3"},
       .exitCode = 2,
       .out = "",
       .err = "--location: \"3\" is none of japan, north-america, europe or china"},
      {.arguments = {"set", "M", "--location", "North-America"},
       .exitCode = 2,
       .out = "",
       .err = "malformed MAC address \"M\""},
      {.arguments = {"probe", "10.0.0"},
       .exitCode = 2,
       .out = "",
       .err = "malformed IPv4 address \"10.0.0\""},
      {.arguments = {"probe", "10.0.0.256"}, .exitCode = 2, .out = "", .err = "\"10.0.0.256\""},
      {.arguments = {"--json", "probe", "host.example"},
       .exitCode = 2,
       .out = "",
       .err = "\"host.example\""},
      {.arguments = {"probe", "255.255.255.255"},
       .exitCode = 2,
       .out = "cannot probe\n",
       .err = "cannot be probed"},
      {.arguments = {"--interface", "kzd-none0", "adapter"},
       .exitCode = 2,
       .out = "",
       .err = "no network adapter named \"kzd-none0\""},
      {.arguments = {"probe", "10.0.0.1", "--interface", "kzd-none0"},
       .exitCode = 2,
       .out = "",
       .err = "adapters: lo"},
      {.arguments = {"apply"}, .exitCode = 2, .out = "", .err = "PLAN is missing"},
      {.arguments = {"apply", "/nonexistent/venue.csv"},
       .exitCode = 2,
       .out = "",
       .err = "cannot read the plan /nonexistent/venue.csv"},
      {.arguments = {"apply", "-", "--jobs", "0"}, .exitCode = 2, .out = "", .err = "--jobs"},
      {.arguments = {"apply", "-", "--jobs", "255"}, .exitCode = 2, .out = "", .err = "--jobs"},
      // The plan's form is refused before any search: this needs no network.
      {.arguments = {"apply", "/dev/null"},
       .exitCode = 2,
       .out = "",
       .err = "plan: the plan is empty"},
      // One output format at a time, refused before any search or reading (were the search to
      // start, loopback is all it could reach).
      {.arguments = {"--json", "--interface", "lo", "search", "--csv"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: --csv and --json cannot be given together"},
      {.arguments = {"search", "--csv", "--json", "--interface", "lo"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: --csv and --json cannot be given together"},
      {.arguments = {"log", "--json", "--csv"},
       .exitCode = 2,
       .out = "",
       .err = "kzd01ctl: --csv and --json cannot be given together"},
  };
  for (const CliCase& c : cases) {
    const test::ProgramResult result = test::RunProgram(KZD01CTL_PATH, c.arguments);
    std::string line;
    for (const std::string& argument : c.arguments) {
      line += " " + argument;
    }
    EXPECT_EQ(result.exitCode, c.exitCode) << line << "\n" << result.err;
    // An empty expectation would be found in any text: it means the stream stays empty.
    const auto expectWithin = [&line](const std::string& stream, const std::string& expected) {
      if (expected.empty()) {
        EXPECT_EQ(stream, "") << line;
      } else {
        EXPECT_NE(stream.find(expected), std::string::npos) << line << "\n" << stream;
      }
    };
    expectWithin(result.out, c.out);
    expectWithin(result.err, c.err);
    if (c.exitCode == 2) {
      // A refused command line produces no result for a script to mistake for one.
      EXPECT_TRUE(result.out.empty() || result.out == "cannot probe\n") << line;
    }
  }
}

}  // namespace
}  // namespace kzd

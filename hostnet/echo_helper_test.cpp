// The echo helper from both ends: the caller's side against scripted stand-ins for the helper
// (what it passes, how it reads answers, that no helper outlives its probe), and the built
// helper's own command line.
#include "echo_helper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "echo_reply_match.h"
#include "fake_deadline.h"
#include "poll_loop.h"
#include "process_temp_dir.h"
#include "run_program.h"

namespace kzd {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint32_t> kTwoAddresses = {inet_addr("10.0.0.2"), inet_addr("10.0.0.3")};

class EchoHelperTest : public ::testing::Test {
 protected:
  // A stand-in helper: a shell script that first notes its process id and arguments.
  std::string FakeHelper(const std::string& body) {
    fs::remove(folder_ + "/pid");
    fs::remove(folder_ + "/arguments");
    const std::string path = folder_ + "/helper";
    std::ofstream(path) << "#!/bin/sh\necho $$ > " << folder_ << "/pid\necho \"$@\" > " << folder_
                        << "/arguments\n"
                        << body << "\n";
    fs::permissions(path, fs::perms(0755));
    return path;
  }

  std::string Noted(const char* what) {
    std::ifstream file(folder_ + "/" + what);
    std::string text;
    std::getline(file, text);
    return text;
  }

  // Whether the process the stand-in noted still exists (a zombie counts).
  bool HelperStillThere() {
    const std::string pid = Noted("pid");
    return !pid.empty() && kill(std::stoi(pid), 0) == 0;
  }

  const std::string folder_ = test::ProcessTempDir();
};

TEST_F(EchoHelperTest, AnswersAreReadLineByLineInTheOrderGiven) {
  struct Case {
    const char* helper;
    std::vector<int> results;
  };
  const Case cases[] = {
      {"echo 'in use'; echo free", {kProbeInUse, kProbeFree}},
      {"echo 'cannot probe'; echo 'in use'", {kProbeImpossible, kProbeInUse}},
      // An answer missing, unknown or misspelt cannot be judged; the others still count.
      {"echo free", {kProbeFree, kProbeImpossible}},
      {"echo maybe; echo free", {kProbeImpossible, kProbeFree}},
      {"echo 'free '; echo 'in use'", {kProbeImpossible, kProbeInUse}},
      {"echo free; echo free; exit 3", {kProbeFree, kProbeFree}},
      {"exit 3", {kProbeImpossible, kProbeImpossible}},
      // Far more output than any answer: not a helper of ours.
      {"echo free; echo free; head -c 200000 /dev/zero | tr '\\0' x",
       {kProbeImpossible, kProbeImpossible}},
      // The helper's output blocks when full (O_NONBLOCK is 04000 in the flags, octal): a helper
      // that prints much must wait for the reader, not fail with its output cut short.
      {"flags=$(sed -n 's/^flags:[[:space:]]*//p' /proc/$$/fdinfo/1)\n"
       "if [ $(( flags & 04000 )) -eq 0 ]; then echo free; else echo 'in use'; fi; echo free",
       {kProbeFree, kProbeFree}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.helper);
    const std::string helper = FakeHelper(c.helper);
    PollLoop loop;
    std::optional<std::vector<int>> results;
    ProbeAddressesThroughHelper(helper, kTwoAddresses, loop,
                                [&results](std::vector<int> probed) { results = probed; });
    loop.Run();
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(Noted("arguments"), "10.0.0.2 10.0.0.3");
    EXPECT_FALSE(HelperStillThere());
  }
}

TEST_F(EchoHelperTest, AHelperThatCannotStartAnswersAtOnce) {
  PollLoop loop;
  std::optional<std::vector<int>> results;
  ProbeAddressesThroughHelper(folder_ + "/missing", kTwoAddresses, loop,
                              [&results](std::vector<int> probed) { results = probed; });
  EXPECT_EQ(results, (std::vector<int>{kProbeImpossible, kProbeImpossible}));
  EXPECT_FALSE(loop.Armed());
}

// The helper answers one address and then hangs: the wait stays open until its deadline,
// what was answered counts, and the helper is stopped.
TEST_F(EchoHelperTest, AHelperThatHangsIsStoppedAtTheDeadline) {
  const std::string helper = FakeHelper("echo 'in use'\nexec sleep 60");
  test::FakeDeadline deadline;
  std::optional<std::vector<int>> results;
  ProbeAddressesThroughHelper(helper, kTwoAddresses, deadline,
                              [&results](std::vector<int> probed) { results = probed; });
  ASSERT_TRUE(deadline.Armed());
  EXPECT_EQ(deadline.armings, std::vector<long>{kEchoHelperWaitMs * 1000L});
  for (int tries = 0; tries < 200 && Noted("pid").empty(); ++tries) {
    usleep(10'000);
  }
  // Input arrives during the wait; the helper has not ended, so the wait goes on.
  deadline.Arrive();
  EXPECT_FALSE(results.has_value());
  EXPECT_TRUE(HelperStillThere());

  deadline.Expire();
  EXPECT_EQ(results, (std::vector<int>{kProbeInUse, kProbeImpossible}));
  EXPECT_FALSE(HelperStillThere());
}

// The window that asked is closed: its timer goes, and with it the helper; nothing is called.
TEST_F(EchoHelperTest, AnAbandonedProbeStopsItsHelper) {
  const std::string helper = FakeHelper("exec sleep 60");
  bool called = false;
  {
    test::FakeDeadline deadline;
    ProbeAddressesThroughHelper(helper, kTwoAddresses, deadline,
                                [&called](std::vector<int>) { called = true; });
    for (int tries = 0; tries < 200 && Noted("pid").empty(); ++tries) {
      usleep(10'000);
    }
    ASSERT_TRUE(HelperStillThere());
  }
  EXPECT_FALSE(HelperStillThere());
  EXPECT_FALSE(called);
}

TEST(EchoHelperProgramTest, RefusesABadCommandLine) {
  const std::vector<std::string> tooMany(kEchoHelperMaxAddresses + 1, "10.0.0.2");
  const std::vector<std::vector<std::string>> badLines = {
      {}, {"10.0.0.256"}, {"10.0.0.2", "host.example"}, {"--check", "10.0.0.2"}, {"-x"}, tooMany};
  for (const std::vector<std::string>& arguments : badLines) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.front());
    const test::ProgramResult run = test::RunProgram(KZD_ECHO_HELPER_BUILT, arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: kzd01-echo-probe A.B.C.D"), std::string::npos) << run.err;
  }
}

TEST(EchoHelperProgramTest, SaysWhichSocketItOpens) {
  const test::ProgramResult run = test::RunProgram(KZD_ECHO_HELPER_BUILT, {"--check"});
  EXPECT_TRUE(run.out == "ping\n" || run.out == "raw\n" || run.out == "none\n") << run.out;
  EXPECT_EQ(run.exitCode, run.out == "none\n" ? 1 : 0);
  EXPECT_EQ(CheckEchoHelper(KZD_ECHO_HELPER_BUILT) + "\n", run.out);
  EXPECT_EQ(CheckEchoHelper("/nonexistent/kzd01-echo-probe"), "");
}

TEST(EchoHelperProgramTest, TheBuildTreeHelperIsTheOneFound) {
  EXPECT_EQ(FindEchoHelper(), fs::path(KZD_ECHO_HELPER_BUILT).lexically_normal().string());
}

}  // namespace
}  // namespace kzd

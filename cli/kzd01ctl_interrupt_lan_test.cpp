// kzd01ctl stopped by Ctrl+C (SIGINT) or SIGTERM on a namespaced LAN: during the search and in
// the middle of a setting. It ends at once, killed by the signal (a shell reports 130 or 143),
// and says what it was doing: the search, or the unit it was setting and the step. A shell
// that runs it acts on how it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "run_program.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "unit_requests.h"
#include "wire_format.h"

namespace kzd {
namespace {

using Clock = std::chrono::steady_clock;
using test::HostOrder;
using test::TestLan;

// Unit host 0: a newer unit; unit host 1: one that never acknowledges a mask write.
constexpr const char* kUnitFiles[] = {test::kSettingNewerUnit, test::kSettingMaskDeafUnit};

class Kzd01ctlInterruptLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan_ = std::make_unique<TestLan>(2, 0);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    for (std::size_t unit = 0; unit < 2; ++unit) {
      ASSERT_EQ(lan_->StartSim(unit, kUnitFiles[unit], {"--verbose"}), "");
    }
    ASSERT_EQ(lan_->EnterPc(), "");
  }

  void TearDown() override { lan_.reset(); }

  sim::UnitState StateOf(std::size_t unit) const { return test::StateOf(*lan_, unit); }

  // How many requests named `command` (as the simulator logs it) unit host `unit` has seen.
  std::size_t RequestsSeen(std::size_t unit, const std::string& command) const {
    std::istringstream log(lan_->SimLog(unit));
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
      if (line.starts_with("rx ") && line.find(" " + command + " ") != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  std::unique_ptr<TestLan> lan_;
};

TEST_F(Kzd01ctlInterruptLanTest, EndsWithTheSignalsStatusSayingWhatItWasDoing) {
  const std::string newIp = "10.201.0.60";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int signal;
    // True once kzd01ctl has got where the signal is to reach it.
    std::function<bool(Clock::duration running)> due;
    int exitCode;
    std::string message;
    // What shows it stopped where it was, not at the end: how many more requests named this
    // the unit saw after the signal, at most (one may be on its way when the signal comes).
    std::size_t unit;
    const char* command;
    std::size_t moreAtMost;
  };
  const Case cases[] = {
      {"Ctrl+C in the second of five search passes",
       {"search"},
       SIGINT,
       [](Clock::duration running) { return running > std::chrono::milliseconds(1500); },
       130,
       "kzd01ctl: interrupted during the search\n",
       0,
       "CMD_SEARCH",
       1},
      {"Ctrl+C while waiting for the mask write's acknowledgement",
       {"set", "00:00:5E:00:53:03", "--name", "upper"},
       SIGINT,
       [this](Clock::duration) { return StateOf(1).requestCounts.count(kCommandSubnetMask) > 0; },
       130,
       "kzd01ctl: interrupted while setting 00:00:5E:00:53:03 (Balcony) at the step: "
       "Subnetmask write\n",
       // Nothing written after the unacknowledged mask.
       1,
       "CMD_NAME",
       0},
      // The unit acknowledged its new address; the tool gives it two seconds to settle.
      {"SIGTERM while the new address settles",
       {"set", "00:00:5E:00:53:01", "--ip", newIp},
       SIGTERM,
       [&](Clock::duration) { return StateOf(0).ip == HostOrder(newIp); },
       143,
       "kzd01ctl: interrupted while setting 00:00:5E:00:53:01 (Stage Left) at the step: IP "
       "Address settle\n",
       // Never read back.
       0,
       "CMD_IP_ADDRESS",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    Clock::time_point signalled{};
    std::size_t atSignal = 0;
    const test::ProgramResult run =
        test::RunProgramWatched({KZD01CTL_PATH, c.arguments}, [&](pid_t pid) {
          if (!c.due(Clock::now() - start)) {
            return true;
          }
          if (c.signal == SIGTERM) {
            // Well inside the two seconds, not at their edge.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
          }
          atSignal = RequestsSeen(c.unit, c.command);
          kill(pid, c.signal);
          signalled = Clock::now();
          return false;
        });
    const auto afterSignal = Clock::now() - signalled;
    std::printf("%s: exit %d, stderr:\n%s", c.name, run.exitCode, run.err.c_str());
    ASSERT_NE(signalled, Clock::time_point{}) << run.err;
    EXPECT_EQ(run.signal, c.signal) << "ended by the signal itself, once it had cleaned up";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    ASSERT_GE(run.err.size(), c.message.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - c.message.size()), c.message) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_LE(RequestsSeen(c.unit, c.command), atSignal + c.moreAtMost);
    // It stops at its next step: at most one reply wait after the signal. Twice that leaves a
    // loaded machine room and is still far short of the rest of the search or the settling.
    EXPECT_LT(afterSignal, 2 * std::chrono::microseconds(kReplyWaitUs));
  }
  // Nothing was written after the unacknowledged mask.
  EXPECT_EQ(StateOf(1).requestCounts.count(kCommandName), 0u);
}

// The program a shell is running now, or 0 while it runs none.
pid_t ShellChild(pid_t shell) {
  const std::string id = std::to_string(shell);
  std::ifstream children("/proc/" + id + "/task/" + id + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// The shell leads a process group of its own, as a terminal's foreground job does, so the
// group's Ctrl+C reaches the shell and kzd01ctl but not the test.
void LeadOwnProcessGroup() {
  setpgid(0, 0);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(Kzd01ctlInterruptLanTest, AShellSeesItEndedByTheSignal) {
  const std::string ctl = KZD01CTL_PATH;
  struct Case {
    const char* name;
    std::string script;
    // True: to the shell's process group, as a terminal sends Ctrl+C; false: to kzd01ctl alone.
    bool toGroup;
    int signal;
    int shellSignal;  // the signal that ended the shell; 0 when it went on and exited
    std::string out;
  };
  const Case cases[] = {
      // bash ends a loop on Ctrl+C only when the program it waited for died of SIGINT: a program
      // that exits 130 is taken to have handled the Ctrl+C, and the loop would go on.
      {"Ctrl+C to the terminal's foreground job stops the loop",
       "for i in 1 2 3; do " + ctl + " search; echo ran-$i; done", true, SIGINT, SIGINT, ""},
      {"$? after Ctrl+C", ctl + " search\necho status $?", false, SIGINT, 0, "status 130\n"},
      {"$? after SIGTERM", ctl + " search\necho status $?", false, SIGTERM, 0, "status 143\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clock::time_point start = Clock::now();
    bool signalled = false;
    const test::ProgramResult shell =
        test::RunProgramWatched({"bash", {"-c", c.script}, LeadOwnProcessGroup}, [&](pid_t pid) {
          const pid_t child = ShellChild(pid);
          // In the second of the first search's five passes.
          if (child == 0 || Clock::now() - start < std::chrono::milliseconds(1500)) {
            return true;
          }
          kill(c.toGroup ? -pid : child, c.signal);
          signalled = true;
          return false;
        });
    std::printf("%s: shell exit %d, stdout:\n%sstderr:\n%s", c.name, shell.exitCode,
                shell.out.c_str(), shell.err.c_str());
    ASSERT_TRUE(signalled);
    EXPECT_EQ(shell.signal, c.shellSignal);
    EXPECT_EQ(shell.out, c.out);
    EXPECT_EQ(CountOf(shell.err, "kzd01ctl: interrupted during the search\n"), 1u) << shell.err;
  }
}

}  // namespace
}  // namespace kzd

// scripts/demo as a user without a display meets it: the simulated units are listed, and the
// LAN, its simulators and files are gone afterwards, also after Ctrl+C.
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace kzd {
namespace {

namespace fs = std::filesystem;

const char* const kDemo = KZD_DEMO_SCRIPT;

// Runs as nobody from the root folder: the checkout and the build tree may sit where nobody
// cannot reach them.
void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || chdir("/") != 0) {
    _exit(126);
  }
}

// A copy of scripts/demo in a scratch folder every user can reach, so a user other than the
// checkout's owner can start it wherever the checkout lives.
class ReachableDemo {
 public:
  ReachableDemo() {
    char folder[] = "/tmp/kzd-demo-copy-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      return;
    }
    folder_ = folder;
    std::error_code error;
    fs::create_directory(folder_ / "scripts", error);
    fs::copy_file(kDemo, Script(), error);
    // mkdtemp makes the folder for its owner alone.
    fs::permissions(folder_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
  }
  ~ReachableDemo() {
    if (!folder_.empty()) {
      std::error_code error;
      fs::remove_all(folder_, error);
    }
  }
  ReachableDemo(const ReachableDemo&) = delete;
  ReachableDemo& operator=(const ReachableDemo&) = delete;

  std::string Script() const { return (folder_ / "scripts" / "demo").string(); }

 private:
  fs::path folder_;
};

// One run of the demo as started from a terminal without a display: default signal handling
// and a process group of its own, which the terminal's Ctrl+C reaches as a whole.
class DemoRun {
 public:
  DemoRun() {
    int out[2];
    if (pipe(out) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      signal(SIGINT, SIG_DFL);
      setpgid(0, 0);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      execl(kDemo, kDemo, "--built", KZD_BUILD_DIR, nullptr);
      _exit(127);
    }
    setpgid(pid_, pid_);  // here too, so the group exists before any signal is sent
    close(out[1]);
    out_ = out[0];
  }

  ~DemoRun() {
    if (out_ >= 0) {
      close(out_);
    }
    if (pid_ > 0 && status_ < 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }
  const std::string& Output() const { return output_; }

  // Reads until the output holds `text` or the time is up; true when it does.
  bool ReadUntil(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, 200) > 0 && !ReadSome()) {
        break;
      }
    }
    return output_.find(text) != std::string::npos;
  }

  void Interrupt() const { kill(-pid_, SIGINT); }

  // Reads to the end and returns the exit status (128 + signal when killed).
  int Finish() {
    while (ReadSome()) {
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  // What of this run still exists: its namespaces, simulators and work folder.
  std::string LeftBehind() const {
    std::string left;
    const std::string lanPrefix = "kzd" + std::to_string(pid_) + "-demo-";
    const std::string workPrefix = "kzd-demo-" + std::to_string(pid_) + ".";
    if (fs::exists("/run/netns")) {
      for (const fs::directory_entry& entry : fs::directory_iterator("/run/netns")) {
        if (entry.path().filename().string().starts_with(lanPrefix)) {
          left += " namespace " + entry.path().filename().string();
        }
      }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator("/tmp")) {
      if (entry.path().filename().string().starts_with(workPrefix)) {
        left += " folder " + entry.path().string();
      }
    }
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
      std::ifstream cmdline(entry.path() / "cmdline");
      const std::string text((std::istreambuf_iterator<char>(cmdline)),
                             std::istreambuf_iterator<char>());
      if (text.find("kzd01-sim") != std::string::npos &&
          text.find("/tmp/" + workPrefix) != std::string::npos) {
        left += " simulator " + entry.path().filename().string();
      }
    }
    return left;
  }

 private:
  bool ReadSome() {
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      return false;
    }
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string output_;
};

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root: the demo builds a LAN of network namespaces";
    }
  }
};

struct ListedUnit {
  const char* mac;
  std::vector<const char*> cells;
};

TEST_F(DemoTest, ListsTheSimulatedUnitsAndLeavesNothingBehind) {
  DemoRun demo;
  ASSERT_GT(demo.Pid(), 0);
  ASSERT_EQ(demo.Finish(), 0) << demo.Output();
  const std::string& out = demo.Output();
  const ListedUnit units[] = {
      {"02:00:00:D0:00:01", {"STAGE LEFT", "10.201.0.11", "Europe", "CE4248,CE5157", "1.25"}},
      {"02:00:00:D0:00:02", {"STAGE RIGHT", "10.201.0.12", "WH", "1.22"}},
      {"02:00:00:D0:00:03", {"LOBBY", "10.201.0.13", "Japan", "WL,WH", "1.23"}},
      {"02:00:00:D0:00:04", {"REHEARSAL", "10.201.0.14", "Unknown", "Old"}},
      {"02:00:00:D0:00:05", {"BALCONY", "198.51.100.11", "North America", "U3040", "1.25"}},
  };
  for (const ListedUnit& unit : units) {
    const std::size_t at = out.find(std::string("  ") + unit.mac + "  ");
    ASSERT_NE(at, std::string::npos) << unit.mac << " not listed:\n" << out;
    const std::size_t start = out.rfind('\n', at) + 1;
    const std::string row = out.substr(start, out.find('\n', at) - start);
    for (const char* cell : unit.cells) {
      EXPECT_NE(row.find(cell), std::string::npos) << cell << " not in: " << row;
    }
  }
  // Without a display it says how to get the GUI.
  EXPECT_NE(out.find("to see the GUI"), std::string::npos) << out;
  EXPECT_EQ(demo.LeftBehind(), "");
}

TEST_F(DemoTest, CtrlCDuringTheSearchTearsTheLanDown) {
  DemoRun demo;
  ASSERT_GT(demo.Pid(), 0);
  ASSERT_TRUE(demo.ReadUntil("demo: searching", std::chrono::seconds(30))) << demo.Output();
  ASSERT_NE(demo.LeftBehind().find("namespace"), std::string::npos) << "the LAN is not up";
  ASSERT_NE(demo.LeftBehind().find("simulator"), std::string::npos) << "no simulator runs";

  demo.Interrupt();
  EXPECT_EQ(demo.Finish(), 130) << demo.Output();
  EXPECT_NE(demo.Output().find("the LAN is gone"), std::string::npos) << demo.Output();
  EXPECT_EQ(demo.LeftBehind(), "");
}

TEST(DemoRootTest, SaysPlainlyThatItNeedsRoot) {
  const ReachableDemo demo;
  ASSERT_EQ(access(demo.Script().c_str(), X_OK), 0) << demo.Script();
  const test::ProgramResult result = test::RunProgram(demo.Script(), {"--built", KZD_BUILD_DIR},
                                                      geteuid() == 0 ? BecomeNobody : nullptr);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("demo: needs root"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("sudo scripts/demo"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kzd

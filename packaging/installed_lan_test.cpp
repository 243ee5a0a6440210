// The installed programs run by an ordinary user on a namespaced LAN, with the capability the
// package's post-install step gives the echo helper and without it. With it, the programs
// themselves hold no capability and the address probe answers through the helper; without
// it, an address change is refused as not checked and nothing is written. Where the system
// admits the user to ping sockets, neither is needed.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "setting_lan_units.h"
#include "test_lan.h"
#include "wire_format.h"

namespace kzd {
namespace {

namespace fs = std::filesystem;
using test::HostOrder;
using test::NameOf;

const fs::path kSource = fs::path(KZD_PACKAGING_DIR).parent_path();
const std::string kStage = KZD_TEST_STAGE_DIR;
constexpr const char* kUnitMac = "00:00:5E:00:53:01";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) {
    _exit(126);
  }
}

// "CapPrm" and "CapEff" lines of a process, as the kernel shows them.
std::string CapabilityLines(pid_t pid, std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string lines;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) {
      name = line.substr(line.find_first_not_of(" \t", 5));
    }
    if (line.rfind("CapPrm:", 0) == 0 || line.rfind("CapEff:", 0) == 0) {
      lines += line + "\n";
    }
  }
  return lines;
}

class InstalledAsUserLanTest : public ::testing::Test {
 protected:
  // Two installed trees reachable by nobody: one given the capability by debian/postinst as
  // dpkg runs it, one left as `cmake --install` made it.
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      return;
    }
    char folder[] = "/tmp/kzd-installed-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    scratch_ = folder;
    for (const char* tree : {"/capable", "/plain"}) {
      const std::string root = scratch_ + tree;
      fs::create_directories(root + "/usr");
      for (const char* part : {"/usr/bin", "/usr/libexec"}) {
        fs::copy(kStage + part, root + part, fs::copy_options::recursive);
      }
      for (const std::string& path : {scratch_, root, root + "/usr", root + "/usr/bin",
                                      root + "/usr/libexec", root + "/usr/libexec/kzd01ctl"}) {
        fs::permissions(path, fs::perms(0755));
      }
    }
    const test::ProgramResult configure = test::RunProgram(
        "/usr/bin/env", {"DPKG_ROOT=" + scratch_ + "/capable", "sh",
                         (kSource / "debian/kzd01ctl.postinst").string(), "configure"});
    ASSERT_EQ(configure.exitCode, 0) << configure.err;
    // A runtime folder of nobody's own for the GUI's instance lock.
    fs::create_directories(scratch_ + "/runtime");
    fs::permissions(scratch_ + "/runtime", fs::perms(0700));
    ASSERT_EQ(chown((scratch_ + "/runtime").c_str(), kNobody, kNogroup), 0);
  }

  static void TearDownTestSuite() {
    if (!scratch_.empty()) {
      fs::remove_all(scratch_);
    }
  }

  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root: the LAN is made of network namespaces";
    }
    lan_ = std::make_unique<test::TestLan>(1, 0);
    if (!lan_->Error().empty()) {
      GTEST_SKIP() << lan_->Error();
    }
    ASSERT_EQ(lan_->StartSim(0, test::kSettingNewerUnit), "");
    // A new network namespace allows no ping sockets (net.ipv4.ping_group_range "1 0"), so only
    // the capability lets the probe send its echo.
    ASSERT_EQ(lan_->EnterPc(), "");
  }

  void TearDown() override { lan_.reset(); }

  static test::ProgramResult RunAsNobody(const std::string& tree,
                                         const std::vector<std::string>& arguments) {
    return test::RunProgram(scratch_ + tree + "/usr/bin/kzd01ctl", arguments, BecomeNobody);
  }

  sim::UnitState UnitState() {
    sim::UnitFile file;
    EXPECT_EQ(lan_->ReadState(0, file), "");
    return file.units.empty() ? sim::UnitState{} : file.units[0].first;
  }

  static std::string scratch_;
  std::unique_ptr<test::TestLan> lan_;
};

std::string InstalledAsUserLanTest::scratch_;

TEST_F(InstalledAsUserLanTest, WithTheCapabilityTheProbeRunsAfterItIsGivenUp) {
  // The PC's own address answers the echo: refused, nothing written.
  const test::ProgramResult taken =
      RunAsNobody("/capable", {"set", kUnitMac, "--name", "x", "--ip", lan_->PcAddress()});
  EXPECT_EQ(taken.exitCode, 2) << taken.err;
  EXPECT_NE(taken.err.find("Specified IP has already\nbeen used with other devices."),
            std::string::npos)
      << taken.err;
  EXPECT_EQ(UnitState().requestCounts.count(kCommandName), 0u);

  // An address nobody answers is written.
  const test::ProgramResult free =
      RunAsNobody("/capable", {"set", kUnitMac, "--ip", "10.201.0.60"});
  EXPECT_EQ(free.exitCode, 0) << free.err;
  EXPECT_EQ(UnitState().ip, HostOrder("10.201.0.60"));
}

bool WritePingGroupRange(const char* range) {
  std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
  file << range;
  file.close();
  return !file.fail();
}

// Only the helper carries a capability; the GUI, started by an ordinary user, holds none at
// any time, whether the system admits the user to ping sockets or not, and the probe answers
// either way.
TEST_F(InstalledAsUserLanTest, OnlyTheHelperCarriesTheCapability) {
  for (const char* program :
       {"/usr/bin/kzd01ctl", "/usr/bin/kzd01-sim", "/usr/bin/kzd01-setting-tool",
        "/usr/libexec/kzd01ctl/kzd01-echo-probe"}) {
    const std::string path = scratch_ + "/capable" + program;
    if (!fs::exists(path)) {
      continue;  // built without the GUI
    }
    const test::ProgramResult caps = test::RunProgram("/usr/bin/env", {"getcap", path});
    EXPECT_EQ(caps.out.find("cap_net_raw=ep") != std::string::npos,
              std::string(program).ends_with("kzd01-echo-probe"))
        << program << ": " << caps.out;
  }

  const std::string gui = scratch_ + "/capable/usr/bin/kzd01-setting-tool";
  for (const char* range : {"1 0", "0 2147483647"}) {
    SCOPED_TRACE(range);
    ASSERT_TRUE(WritePingGroupRange(range));
    const test::ProgramResult probe = RunAsNobody("/capable", {"probe", lan_->PcAddress()});
    EXPECT_EQ(probe.out, "in use\n") << probe.err;
    const test::ProgramResult doctor = RunAsNobody("/capable", {"--json", "doctor"});
    EXPECT_NE(doctor.out.find(
                  std::string("\"the address probe can run") +
                  (range[0] == '1' ? ", raw ICMP socket of the echo helper" : ", ping sockets")),
              std::string::npos)
        << doctor.out;
    if (!fs::exists(gui)) {
      continue;
    }
    std::string name;
    std::string lines;
    const auto started = std::chrono::steady_clock::now();
    test::RunProgramWatched(
        {"/usr/bin/env",
         {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + scratch_ + "/runtime", gui},
         BecomeNobody},
        [&](pid_t pid) {
          // From start-up until well after the main window is up. Before the exec the child
          // is still this test, which is root until it becomes nobody: only the GUI counts.
          std::string now = CapabilityLines(pid, name);
          const bool isGui = name.rfind("kzd01-setting", 0) == 0;
          if (isGui && !now.empty() &&
              now != "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n") {
            lines = now;
          }
          if (std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) {
            return true;
          }
          if (lines.empty() && isGui) {
            lines = now;
          }
          kill(pid, SIGTERM);
          return false;
        });
    EXPECT_EQ(name.substr(0, 13), "kzd01-setting");
    EXPECT_EQ(lines, "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n");
  }
}

TEST_F(InstalledAsUserLanTest, WithoutTheCapabilityAnAddressChangeIsNotChecked) {
  const test::ProgramResult set =
      RunAsNobody("/plain", {"set", kUnitMac, "--name", "x", "--ip", "10.201.0.60"});
  EXPECT_EQ(set.exitCode, 4) << set.err;
  EXPECT_NE(set.err.find("The new IP address could not be checked"), std::string::npos) << set.err;
  EXPECT_EQ(set.err.find("already"), std::string::npos) << set.err;
  const sim::UnitState state = UnitState();
  EXPECT_EQ(state.ip, HostOrder("10.201.0.11"));
  EXPECT_EQ(NameOf(state).substr(0, 10), "Stage Left");
  EXPECT_EQ(state.requestCounts.count(kCommandName), 0u);
}

}  // namespace
}  // namespace kzd

/*
 * Builds the LAN by running the lan script as a child process and keeps what later calls need: the
 * owner and tag that name the LAN to the script, the prefix that namespace names are formed from,
 * and one pid slot per unit host. A failure in the constructor leaves its text in error_, which
 * StartSim and EnterPc hand back instead of acting. Simulators are forked children that report
 * through files in one directory per unit host. Teardown stops them first, then brings the process
 * back to its own namespaces, and only then has the script remove the LAN.
 */
#include "test_lan.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kzd::test {

namespace {

// How long a simulator may take to bind its socket and write its first state dump.
constexpr auto kSimStartLimit = std::chrono::seconds(5);
// How long StopSims waits after SIGTERM before it sends SIGKILL, counted for each simulator
// separately.
constexpr auto kSimStopLimit = std::chrono::seconds(2);

// Runs a command to its end with stdout and stderr captured; its exit status, or -1.
int RunCommand(const std::vector<std::string>& argv, std::string& output) {
  int pipeFds[2];
  // Both pipe ends close at exec. The copies that dup2 makes on stdout and stderr do not inherit
  // the flag, so the command keeps just those two.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    output = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) {
    output = std::string("fork: ") + std::strerror(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec failed; 127 is the shell's status for a command not found. _exit
    // leaves the exit handlers and stdio buffers copied from the parent alone, so nothing is
    // flushed twice.
    _exit(127);
  }
  // The parent's write end has to go before reading starts: read reports the end only when the
  // last write end is closed.
  close(pipeFds[1]);
  output.clear();
  char buffer[4096];
  ssize_t n;
  // The pipe is drained before waitpid, since a command with more output than the pipe holds would
  // block and never end. An interrupted read counts as neither data nor end.
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status of 3 is returned as 3; a command ended by a signal gives -1, like one that
  // could not be forked.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int OpenNamespace(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

TestLan::TestLan(std::size_t units, std::size_t otherSubnet, const LanShape& shape) {
  if (geteuid() != 0) {
    error_ = "the test LAN needs root to create network namespaces";
    return;
  }
  // Tells the LANs of one process apart. The second LAN of process 4711 gets the tag "t2", the
  // prefix "kzd4711-t2" and the PC host name "kzd4711-t2-pc".
  static int lanCount = 0;
  owner_ = std::to_string(getpid());
  // A named count, not "t" + std::to_string(...): g++ 12 at -O2 and above takes the prepend
  // to a temporary string for an overlapping copy (-Wrestrict, a false positive).
  const std::string count = std::to_string(++lanCount);
  tag_ = "t" + count;
  prefix_ = "kzd" + owner_ + "-" + tag_;
  pcHostName_ = prefix_ + "-pc";

  // LANs of runs that were killed before their teardown go first, once per test process.
  static bool collected = false;
  if (!collected) {
    (void)CollectOrphans();
    collected = true;
  }
  std::string output;
  std::vector<std::string> up = {"bash", KZD_LAN_SCRIPT, "up", "--owner", owner_, "--tag", tag_};
  up.insert(up.end(), {"--units", std::to_string(units), "--other", std::to_string(otherSubnet)});
  if (shape.secondUnits > 0) {
    up.insert(up.end(), {"--second", std::to_string(shape.secondUnits)});
  }
  if (shape.pcLabel) {
    up.push_back("--pc-label");
  }
  if (RunCommand(up, output) != 0) {
    error_ = "scripts/lan up failed: " + output;
    return;
  }
  // From here the destructor has a LAN to take down, even when a later step of this constructor
  // fails.
  up_ = true;
  // Both segments share one numbering: 3 units and 2 second units make 5 slots, the second
  // segment's at indexes 3 and 4.
  units += shape.secondUnits;
  unitAddresses_.resize(units);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t number = 0;
    char address[16] = {};
    // A line starting "lan: u2 " fills index 1; lines of another form or with a number out of
    // range are passed over. The width 15 is the longest dotted IPv4 address and leaves room for
    // the terminator.
    if (std::sscanf(line.c_str(), "lan: u%zu %15[0-9.]", &number, address) == 2 && number >= 1 &&
        number <= units) {
      unitAddresses_[number - 1] = address;
    }
  }
  char dir[] = "/tmp/kzd-lan-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  workDir_ = dir;
  // -1 marks a unit host without a simulator. After an earlier return the vector stays empty, so
  // StopSims has nothing to do.
  sims_.assign(units, -1);
}

std::string TestLan::CollectOrphans() {
  std::string output;
  if (RunCommand({"bash", KZD_LAN_SCRIPT, "gc"}, output) != 0) {
    return "scripts/lan gc failed: " + output;
  }
  return {};
}

TestLan::~TestLan() {
  StopSims();
  LeavePc();
  if (up_) {
    std::string output;
    if (RunCommand({"bash", KZD_LAN_SCRIPT, "down", "--owner", owner_, "--tag", tag_}, output) !=
        0) {
      std::fprintf(stderr, "test LAN %s: teardown failed: %s\n", prefix_.c_str(), output.c_str());
    }
  }
  if (!workDir_.empty()) {
    // This overload reports failure through the argument; an exception leaving a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
  }
}

// Units count from 0 here and from 1 in directory and namespace names: unit 0 is "u1".
std::string TestLan::SimDir(std::size_t unit) const {
  return workDir_ + "/u" + std::to_string(unit + 1);
}

std::string TestLan::StartSim(std::size_t unit, const std::string& unitFileJson,
                              const std::vector<std::string>& extraArgs, bool moveAddress,
                              const std::string& interfaceName) {
  if (!error_.empty()) {
    return error_;
  }
  if (unit >= sims_.size() || sims_[unit] > 0) {
    return "no unit host " + std::to_string(unit) + " without a simulator";
  }
  const std::string dir = SimDir(unit);
  std::filesystem::create_directories(dir);
  const std::string unitFile = dir + "/units.json";
  const std::string stateFile = dir + "/state.json";
  const std::string logFile = dir + "/log.txt";
  std::vector<std::string> argv = {
      "ip",           "netns",        "exec",   prefix_ + "-u" + std::to_string(unit + 1),
      KZD_SIM_BINARY, "--state-file", stateFile};
  if (!interfaceName.empty()) {
    argv.insert(argv.end(), {"--interface", interfaceName});
  }
  if (!unitFileJson.empty()) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the simulator is forked.
    std::ofstream(unitFile) << unitFileJson;
    argv.insert(argv.end(), {"--file", unitFile});
  }
  if (moveAddress) {
    argv.push_back("--move-address");
  }
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  // Taken before the fork so that the child can compare it with its current parent.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    return std::string("fork: ") + std::strerror(errno);
  }
  if (child == 0) {
    // The simulator must not outlive a test that crashes or is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that ends after prctl. If it ended before, the child
    // already has another parent and leaves here.
    if (getppid() != parent) {
      _exit(1);
    }
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Stored before the wait, so that a simulator that misses the start limit is still stopped by
  // the destructor.
  sims_[unit] = child;

  const auto limit = std::chrono::steady_clock::now() + kSimStartLimit;
  // The first state dump is the sign of readiness. A simulator that ends before writing it is
  // reaped here and its slot freed; one that is merely late keeps its slot.
  while (!std::filesystem::exists(stateFile)) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      sims_[unit] = -1;
      return "kzd01-sim ended at start: " + ReadWholeFile(logFile);
    }
    if (std::chrono::steady_clock::now() > limit) {
      return "kzd01-sim did not get ready: " + ReadWholeFile(logFile);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

std::string TestLan::ReadState(std::size_t unit, sim::UnitFile& state) const {
  const std::string text = ReadWholeFile(SimDir(unit) + "/state.json");
  std::string error;
  if (!sim::ParseUnitFile(text, state, error)) {
    return "state of unit host " + std::to_string(unit) + ": " + error;
  }
  return {};
}

std::string TestLan::SimLog(std::size_t unit) const {
  return ReadWholeFile(SimDir(unit) + "/log.txt");
}

void TestLan::StopSims() {
  for (pid_t& pid : sims_) {
    if (pid <= 0) {
      continue;
    }
    kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + kSimStopLimit;
    int status = 0;
    // waitpid gives 0 while the child still runs, so the loop ends once it is reaped. Simulators
    // are stopped one after another: three that ignore SIGTERM take about six seconds.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limit) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid = -1;
  }
}

ProgramCall TestLan::PcCall(const std::string& path,
                            const std::vector<std::string>& arguments) const {
  ProgramCall call{"bash", {KZD_LAN_SCRIPT, "exec", "--owner", owner_, "--tag", tag_, "pc", path}};
  call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
  return call;
}

ProgramCall TestLan::UnitHostCall(std::size_t unit, const std::string& path,
                                  const std::vector<std::string>& arguments) const {
  ProgramCall call{"ip", {"netns", "exec", prefix_ + "-u" + std::to_string(unit + 1), path}};
  call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
  return call;
}

std::string TestLan::PcMac(const std::string& adapter) const {
  std::string output;
  if (RunCommand(
          {"ip", "netns", "exec", pcHostName_, "cat", "/sys/class/net/" + adapter + "/address"},
          output) != 0) {
    return {};
  }
  // With nothing but newlines the search gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  output.erase(output.find_last_not_of("\n") + 1);
  return output;
}

std::string TestLan::EnterPc() {
  if (!error_.empty()) {
    return error_;
  }
  // An open descriptor means the process is inside already. Saving again would replace the way
  // back with the PC host's own namespaces.
  if (savedNet_ >= 0) {
    return {};
  }
  // Kept because setns into a mount namespace resets the working directory to its root.
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    return std::string("getcwd: ") + std::strerror(errno);
  }
  savedCwd_ = cwd;
  savedNet_ = OpenNamespace("/proc/self/ns/net");
  savedUts_ = OpenNamespace("/proc/self/ns/uts");
  savedMnt_ = OpenNamespace("/proc/self/ns/mnt");
  const int pcNet = OpenNamespace("/run/netns/" + pcHostName_);
  if (savedNet_ < 0 || savedUts_ < 0 || savedMnt_ < 0 || pcNet < 0) {
    // The text is built before close and LeavePc, which may change errno. LeavePc copes with a
    // partly opened set, as it tests each descriptor.
    const std::string why = std::string("cannot open a namespace: ") + std::strerror(errno);
    if (pcNet >= 0) {
      close(pcNet);
    }
    LeavePc();
    return why;
  }
  std::string error;
  const auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
  };
  // Stops at the first failure. The network namespace exists and is joined, while host name and
  // mounts get private copies, so unshare must come before sethostname or the machine itself would
  // be renamed. "/" becomes a slave before the bind, since a shared mount would pass the bind on
  // to the first namespace.
  if (setns(pcNet, CLONE_NEWNET) != 0) {
    fail("setns PC network");
  } else if (unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0) {
    fail("unshare");
  } else if (sethostname(pcHostName_.c_str(), pcHostName_.size()) != 0) {
    fail("sethostname");
  } else if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
    fail("mount / slave");
  } else if (mount(("/etc/netns/" + pcHostName_ + "/hosts").c_str(), "/etc/hosts", nullptr, MS_BIND,
                   nullptr) != 0) {
    // The PC's own hosts file, as `ip netns exec` would show it: its name, its address.
    fail("bind /etc/hosts");
  }
  close(pcNet);
  // A half-finished move is undone, so the caller is back where it started.
  if (!error.empty()) {
    LeavePc();
  }
  return error;
}

// Each part is skipped when nothing was saved and cleared once restored, so this may run without
// an EnterPc, after a failed one, or twice.
void TestLan::LeavePc() {
  if (savedMnt_ >= 0) {
    // Back in the first mount namespace before anything of the LAN is removed: the namespace
    // files are mounts, and a private copy of them would hide the removal.
    (void)setns(savedMnt_, CLONE_NEWNS);
    close(savedMnt_);
    savedMnt_ = -1;
  }
  if (savedUts_ >= 0) {
    (void)setns(savedUts_, CLONE_NEWUTS);
    close(savedUts_);
    savedUts_ = -1;
  }
  if (savedNet_ >= 0) {
    (void)setns(savedNet_, CLONE_NEWNET);
    close(savedNet_);
    savedNet_ = -1;
  }
  // Comes after the mount namespace is restored, because the path was taken there.
  if (!savedCwd_.empty()) {
    (void)chdir(savedCwd_.c_str());
    savedCwd_.clear();
  }
}

}  // namespace kzd::test

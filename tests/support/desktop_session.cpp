#include "desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "exec_arguments.h"
#include "run_program.h"

extern char** environ;

namespace kzd::test {
namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kDisplayAttempts = 20;
// Whole starts tried: a server another test started on the same number at the same moment can
// answer for this one's, whose window manager then meets the other's and ends.
constexpr int kStartRounds = 3;

// Starts a program found on PATH with its output discarded; -1 when it cannot start.
// Descriptors without close-on-exec, such as Xvfb's -displayfd pipe, stay open in the child.
pid_t Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv = ExecArguments(arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

void EndProcess(pid_t& pid) {
  if (pid <= 0) {
    return;
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

bool DesktopSession::Start() {
  for (int round = 0; round < kStartRounds; ++round) {
    if (StartOnce(round)) {
      problem_.clear();
      return true;
    }
    Stop();
    display_.clear();
  }
  return false;
}

bool DesktopSession::StartOnce(int round) {
  // Display numbers well away from those desktops and other tools take by habit (0, 1, 99),
  // spread by process id so that parallel tests rarely try the same one; a number in use makes
  // Xvfb end at once, and the next is tried.
  for (int attempt = 0; attempt < kDisplayAttempts && display_.empty(); ++attempt) {
    const int number =
        200 + static_cast<int>((getpid() * 7 + (round * kDisplayAttempts + attempt) * 131) % 700);
    std::string display = std::to_string(number);
    display.insert(display.begin(), ':');
    const auto answers = [&display] {
      return !RunXTool({"xprop", "-display", display, "-root", "_NET_SUPPORTED"}).empty();
    };
    if (answers()) {
      continue;  // another server has it
    }
    server_ =
        Spawn({"Xvfb", display, "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-dpi", "96"});
    if (server_ < 0) {
      problem_ = "Xvfb cannot start (is the xvfb package installed?)";
      return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < deadline) {
      if (Exited(server_)) {
        server_ = -1;  // the number was taken after all
        break;
      }
      up = answers();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running once it answers: the answer was its own.
    if (up && !Exited(server_)) {
      display_ = display;
    } else if (server_ > 0) {
      EndProcess(server_);
    }
  }
  if (display_.empty()) {
    problem_ = "Xvfb found no free display";
    return false;
  }
  setenv("DISPLAY", display_.c_str(), 1);

  manager_ = Spawn({ManagerName(), "--sm-disable"});
  if (manager_ < 0) {
    problem_ = ManagerName() + " cannot start (is the " + ManagerName() + " package installed?)";
    Stop();
    return false;
  }
  // A window mapped while the manager is still starting may never be framed, so the session
  // is ready only once the manager's event loop answers a request: openbox keeps three
  // desktops, metacity (whose desktops follow its settings) moves to the second and back.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  const bool metacity = ManagerName() == "metacity";
  const auto running = [metacity] {
    if (metacity) {
      RunXTool({"xdotool", "set_desktop", "1"});
      const bool moved =
          RunXTool({"xprop", "-root", "_NET_CURRENT_DESKTOP"}).find("= 1") != std::string::npos;
      RunXTool({"xdotool", "set_desktop", "0"});
      return moved &&
             RunXTool({"xprop", "-root", "_NET_CURRENT_DESKTOP"}).find("= 0") != std::string::npos;
    }
    RunXTool({"xdotool", "set_num_desktops", "3"});
    return RunXTool({"xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"}).find("= 3") != std::string::npos;
  };
  while (!running()) {
    if (Exited(manager_) || std::chrono::steady_clock::now() > deadline) {
      manager_ = -1;
      problem_ = ManagerName() + " did not start on " + display_;
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string DesktopSession::ManagerName() {
  const char* chosen = std::getenv("KZD_TEST_WM");
  return chosen != nullptr && std::string(chosen) == "metacity" ? "metacity" : "openbox";
}

std::string DesktopSession::ManagerState() const {
  if (manager_ <= 0) {
    return ManagerName() + " not started";
  }
  int status = 0;
  if (waitpid(manager_, &status, WNOHANG) == manager_) {
    return ManagerName() + " ended with status " + std::to_string(status);
  }
  return ManagerName() + " runs and manages " + RunXTool({"xprop", "-root", "_NET_CLIENT_LIST"});
}

void DesktopSession::Stop() {
  EndProcess(manager_);
  EndProcess(server_);
}

std::string RunXTool(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return {};
  }
  // RunProgram wants a path; the tools are where Debian puts them.
  const ProgramResult result =
      RunProgram("/usr/bin/" + arguments.front(),
                 std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  return result.exitCode == 0 ? result.out : std::string();
}

std::string XProperty(unsigned long window, const std::string& property) {
  return RunXTool({"xprop", "-id", std::to_string(window), property});
}

bool OwnSelection(const std::string& selection, const std::string& text) {
  // xclip reads the text, then serves the selection from the background until another
  // program takes it or the server ends.
  const std::string command = "xclip -selection " + selection + " -i >/dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) {
    return false;
  }
  std::fputs(text.c_str(), pipe);
  return pclose(pipe) == 0;
}

}  // namespace kzd::test

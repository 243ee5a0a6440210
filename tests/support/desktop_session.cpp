#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "run_program.h"

extern char** environ;

namespace kzd::test {
namespace {

constexpr int kStartTimeoutMs = 10000;

// Starts a program found on PATH with its output discarded; -1 when it cannot start.
// Descriptors without close-on-exec, such as Xvfb's -displayfd pipe, stay open in the child.
pid_t Spawn(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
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
  // Xvfb picks a free display number and writes it to this pipe.
  int fds[2];
  if (pipe(fds) != 0) {
    problem_ = "no pipe for Xvfb";
    return false;
  }
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-dpi", "96"});
  close(fds[1]);
  if (server_ < 0) {
    close(fds[0]);
    problem_ = "Xvfb cannot start (is the xvfb package installed?)";
    return false;
  }
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, kStartTimeoutMs) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    problem_ = "Xvfb started but named no display";
    Stop();
    return false;
  }
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);

  manager_ = Spawn({"openbox", "--sm-disable"});
  if (manager_ < 0) {
    problem_ = "openbox cannot start (is the openbox package installed?)";
    Stop();
    return false;
  }
  // The manager runs once it has marked the root window as managed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (RunXTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") ==
         std::string::npos) {
    if (Exited(manager_) || std::chrono::steady_clock::now() > deadline) {
      manager_ = -1;
      problem_ = "openbox did not start on " + display_;
      Stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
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

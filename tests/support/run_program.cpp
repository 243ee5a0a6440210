/*
 * Starts child programs with fork and exec and gathers their output, exit code and signal. There
 * are two paths: the Run functions hand what Start returns to Collect, which reads pipes until
 * they close and then reaps, while StartedProgram sends output to files and is polled by its
 * owner. A program that could not be forked keeps exitCode -1; one whose exec failed reports 127.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "exec_arguments.h"
#include "process_temp_dir.h"

namespace kzd::test {

namespace {

using Clock = std::chrono::steady_clock;

// The parent's view of one child. After a failed pipe2 all three numbers stay -1; after a failed
// fork only pid is -1, and the pipe ends still have to be closed.
struct Running {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  Clock::time_point start;
  double timeoutSeconds = 0;
};

// This process's environment with the call's changes, as "NAME=value" strings.
std::vector<std::string> EnvironmentOf(const ProgramCall& call) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const std::string& change : call.environment) {
    // Without an '=' find returns npos and the whole string is the name, so "HOME=/x" and "HOME"
    // both yield HOME.
    const std::string name = change.substr(0, change.find('='));
    // Old entries of that name go before the new one is added, which avoids duplicates. Comparing
    // with the '=' included keeps HOMEDIR=... when HOME is changed.
    std::erase_if(entries, [&name](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) {
      entries.push_back(change);
    }
  }
  return entries;
}

Running Start(const ProgramCall& call) {
  Running running;
  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of the programs started; a stray write end
  // held elsewhere would delay the end of file that Collect waits for.
  if (pipe2(out, O_CLOEXEC) != 0) {
    return running;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return running;
  }
  std::vector<char*> argv = ExecArguments(call.path, call.arguments);
  // Made before the fork: the child only execs.
  const std::vector<std::string> environment = EnvironmentOf(call);
  std::vector<char*> envp = ExecArguments(environment);

  running.start = Clock::now();
  running.timeoutSeconds = call.timeoutSeconds;
  running.pid = fork();
  if (running.pid == 0) {
    // The copies dup2 makes come without close-on-exec, so descriptors 1 and 2 survive the exec
    // while the pipe originals close.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (call.beforeExec != nullptr) {
      call.beforeExec();
    }
    execvpe(call.path.c_str(), argv.data(), envp.data());
    // Reached only when the exec failed. _exit skips exit handlers and static destructors, which
    // are the parent's to run, and 127 is what a shell reports for a command not found.
    _exit(127);
  }
  // The parent must drop its own write ends, or its reads would never reach end of file.
  close(out[1]);
  close(err[1]);
  running.out = out[0];
  running.err = err[0];
  return running;
}

// Collects the programs' output until all of them have closed it, calling `watch` with the
// first program's process id every few milliseconds until it returns false, then reaps them.
std::vector<ProgramResult> Collect(const std::vector<Running>& running,
                                   std::function<bool(pid_t)> watch) {
  constexpr int kWatchPeriodMs = 5;
  std::vector<ProgramResult> results(running.size());
  // Every pipe of every program is read as it fills; reading one at a time could stall a
  // chatty program.
  std::vector<pollfd> pipes;
  std::vector<std::string*> targets;
  // owners[i] is the index of the program behind pipes[i]: two started programs give 0, 0, 1, 1. A
  // program that failed to start adds no pipes, so pipe and program indexes do not line up.
  std::vector<std::size_t> owners;
  std::vector<int> openPipes(running.size(), 0);
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (running[i].pid > 0) {
      pipes.push_back({running[i].out, POLLIN, 0});
      targets.push_back(&results[i].out);
      pipes.push_back({running[i].err, POLLIN, 0});
      targets.push_back(&results[i].err);
      owners.insert(owners.end(), {i, i});
      openPipes[i] = 2;
    }
  }
  std::size_t open = pipes.size();
  if (running.empty() || running.front().pid <= 0) {
    watch = nullptr;
  }
  const bool timed = std::any_of(running.begin(), running.end(),
                                 [](const Running& r) { return r.timeoutSeconds > 0; });
  std::vector<bool> killed(running.size(), false);
  while (open > 0) {
    // With neither a watch nor a time limit there is nothing to do between outputs, so poll may
    // block; otherwise it wakes after 5 ms at the latest to check both.
    const int ready = poll(pipes.data(), pipes.size(), watch || timed ? kWatchPeriodMs : -1);
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i].pid > 0 && running[i].timeoutSeconds > 0 && !killed[i] &&
          std::chrono::duration<double>(Clock::now() - running[i].start).count() >
              running[i].timeoutSeconds) {
        // The pid still belongs to the child, since reaping happens after the loop. Reading goes
        // on until the pipes close, and a program ended by this signal reports 128 + 9 = 137.
        kill(running[i].pid, SIGKILL);
        killed[i] = true;
      }
    }
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (watch && !watch(running.front().pid)) {
      watch = nullptr;
    }
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      if (pipes[i].fd < 0 || pipes[i].revents == 0) {
        continue;
      }
      char chunk[4096];
      const ssize_t n = read(pipes[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        targets[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        // End of file or a read error. poll skips negative descriptors, so the entry can stay and
        // the parallel vectors keep their indexes; the real descriptor is closed after the loop.
        pipes[i].fd = -1;
        --open;
        // A program's run ends, as far as a script can tell, when its output closes.
        const std::size_t owner = owners[i];
        if (--openPipes[owner] == 0) {
          results[owner].seconds =
              std::chrono::duration<double>(Clock::now() - running[owner].start).count();
        }
      }
    }
  }
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (running[i].pid > 0) {
      int status = 0;
      if (waitpid(running[i].pid, &status, 0) == running[i].pid) {
        results[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        results[i].signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      }
    }
    // This also closes the pipes of a program whose fork failed, which were never polled.
    for (const int fd : {running[i].out, running[i].err}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  return results;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return text;
  }
  char chunk[4096];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

StartedProgram::StartedProgram(const ProgramCall& call) {
  static int started = 0;
  // The counter gives each object in this process its own pair of files.
  const std::string stem = ProcessTempDir() + "/started-" + std::to_string(++started);
  outPath_ = stem + ".out";
  errPath_ = stem + ".err";
  const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out >= 0 && err >= 0) {
    std::vector<char*> argv = ExecArguments(call.path, call.arguments);
    const std::vector<std::string> environment = EnvironmentOf(call);
    std::vector<char*> envp = ExecArguments(environment);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (call.beforeExec != nullptr) {
        call.beforeExec();
      }
      execvpe(call.path.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  for (const int fd : {out, err}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

// Once ended_ is set the child has been reaped and its pid may belong to another process, so it
// must not be signalled.
StartedProgram::~StartedProgram() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

// More than a query: it reaps a child that has ended, which is what fills in the exit code and
// signal.
bool StartedProgram::Running() {
  if (pid_ <= 0 || ended_) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    Reap(status);
  }
  return !ended_;
}

bool StartedProgram::WaitFor(double seconds) {
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
  // Running comes first, so even a wait of 0 seconds checks the child once.
  while (Running() && Clock::now() < until) {
    usleep(5000);
  }
  return pid_ > 0 && ended_;
}

// Does not check on the child: exitCode stays -1 until Running or WaitFor has noticed the end,
// while the output files are read afresh on each call.
ProgramResult StartedProgram::Result() const {
  ProgramResult result = result_;
  result.out = ReadFile(outPath_);
  result.err = ReadFile(errPath_);
  return result;
}

void StartedProgram::Reap(int status) {
  ended_ = true;
  result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         void (*beforeExec)()) {
  return RunProgramsTogether({{path, arguments, beforeExec}}).front();
}

ProgramResult RunProgram(const ProgramCall& call) {
  return RunProgramsTogether({call}).front();
}

std::vector<ProgramResult> RunProgramsTogether(const std::vector<ProgramCall>& calls) {
  std::vector<Running> running;
  // All calls are forked before any output is read, so the programs overlap.
  for (const ProgramCall& call : calls) {
    running.push_back(Start(call));
  }
  return Collect(running, nullptr);
}

ProgramResult RunProgramWatched(const ProgramCall& call, const std::function<bool(pid_t)>& watch) {
  return Collect({Start(call)}, watch).front();
}

ReachableCopy::ReachableCopy(const std::string& program) {
  char folder[] = "/tmp/kzd-reachable-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    // Both strings stay empty, which leaves the destructor nothing to remove.
    return;
  }
  folder_ = folder;
  namespace fs = std::filesystem;
  const fs::path copy = fs::path(folder_) / fs::path(program).filename();
  std::error_code error;
  fs::copy_file(program, copy, error);
  // mkdtemp makes the folder 0700, whatever the umask.
  fs::permissions(folder_, fs::perms(0755), error);
  if (!error) {
    path_ = copy.string();
  }
}

ReachableCopy::~ReachableCopy() {
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
}

}  // namespace kzd::test

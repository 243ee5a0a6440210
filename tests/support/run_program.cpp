#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kzd::test {

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         void (*beforeExec)()) {
  ProgramResult result;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (beforeExec != nullptr) {
      beforeExec();
    }
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (child > 0) {
    // Read both pipes to their ends; reading one at a time could stall a chatty child.
    std::array<pollfd, 2> pipes{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::string* targets[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
      if (poll(pipes.data(), pipes.size(), -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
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
          pipes[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
      result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  close(out[0]);
  close(err[0]);
  return result;
}

}  // namespace kzd::test

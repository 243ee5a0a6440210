// kzd-bench-measure RESULT -- COMMAND [ARGS...]: runs the command as its direct parent and
// writes what it cost to RESULT as one line of key=value fields:
//   wall_ms cpu_ms user_ms sys_ms cpu_pct maxrss_kb status
// CPU time and peak resident memory come from wait4, so they are the command's own (and those
// of children it waited for), not the measuring process's. The command keeps this process's
// standard streams; the exit status is the command's (128 + signal when a signal ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: kzd-bench-measure RESULT -- COMMAND [ARGS...]\n");
    return 125;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("kzd-bench-measure: fork");
    return 125;
  }
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "kzd-bench-measure: %s: %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  if (waited < 0) {
    std::perror("kzd-bench-measure: wait4");
    return 125;
  }
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const double user = Ms(usage.ru_utime);
  const double sys = Ms(usage.ru_stime);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "kzd-bench-measure: cannot write %s\n", argv[1]);
    return 125;
  }
  std::fprintf(out,
               "wall_ms=%.1f cpu_ms=%.1f user_ms=%.1f sys_ms=%.1f cpu_pct=%.2f maxrss_kb=%ld "
               "status=%d\n",
               wall.count(), user + sys, user, sys,
               wall.count() > 0 ? 100.0 * (user + sys) / wall.count() : 0.0, usage.ru_maxrss,
               exitStatus);
  std::fclose(out);
  return exitStatus;
}

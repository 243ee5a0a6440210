// Runs built programs the way a script would and collects what they printed.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kzd::test {

struct ProgramResult {
  int exitCode = -1;  // 128 + signal when the program was killed, as a shell reports it
  int signal = 0;     // the signal that killed the program; 0 when it exited
  std::string out;
  std::string err;
  double seconds = 0;  // from start until the program closed its output and ended
};

struct ProgramCall {
  std::string path;
  std::vector<std::string> arguments;
  // Runs in the child just before the program starts (to drop a capability, say).
  void (*beforeExec)() = nullptr;
  // Changes to this process's environment for the program: "NAME=value" sets NAME, a bare
  // "NAME" removes it.
  std::vector<std::string> environment{};
  // Killed (SIGKILL) once it has run this long; 0: never.
  double timeoutSeconds = 0;
};

// Runs path with arguments in the caller's namespaces.
ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& arguments,
                         void (*beforeExec)() = nullptr);
// The same with everything a call can say.
ProgramResult RunProgram(const ProgramCall& call);

// Starts every call at once and waits for all of them; results in the order of the calls.
std::vector<ProgramResult> RunProgramsTogether(const std::vector<ProgramCall>& calls);

// Runs the call and, every few milliseconds while it runs, calls `watch` with its process id
// until `watch` returns false: for tests that act on a running program, such as sending it a
// signal once it has got somewhere.
ProgramResult RunProgramWatched(const ProgramCall& call, const std::function<bool(pid_t)>& watch);

// A program started in the background, for tests that act while it runs (a second copy of
// the tool beside a first one, a flood beside a search). Its output goes to files, so it
// never stalls on a full pipe. Killed and reaped with the object.
class StartedProgram {
 public:
  explicit StartedProgram(const ProgramCall& call);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Its process id; -1 when it could not be started.
  pid_t Pid() const { return pid_; }
  // True while it has not ended.
  bool Running();
  // Waits up to `seconds` for it to end; true once it has (then Result holds how).
  bool WaitFor(double seconds);
  // How it ended and what it wrote so far (exitCode -1 while it runs).
  ProgramResult Result() const;

 private:
  void Reap(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  ProgramResult result_;
  std::string outPath_;
  std::string errPath_;
};

// A copy of a built program in a fresh folder under /tmp that every user may enter, for tests
// that run it as another user: a checkout or build tree in a private (0700) folder is out of
// that user's reach. The folder goes with the object.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program);
  ~ReachableCopy();
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;

  // The copy's path; empty when it could not be made.
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace kzd::test

#include "echo_helper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sstream>
#include <utility>

#include "echo_reply_match.h"
#include "exec_arguments.h"

extern char** environ;

namespace kzd {

namespace {

// More than any answer of the helper takes; a helper that prints more is not ours.
constexpr std::size_t kMostOutput = 64 * 1024;

// A helper process and the read end of its standard output. Stopped and reaped when dropped,
// whatever state it is in.
class HelperProcess {
 public:
  HelperProcess(const std::string& path, const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    // Only our end reads without waiting: the helper's output stays a blocking one, so a helper
    // that prints much waits for us to read it rather than failing with its output cut short.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      return;
    }
    if (fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) != 0) {
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      return;
    }
    std::vector<char*> argv = ExecArguments(path, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      pid_ = pid;
      output_ = pipeEnds[0];
    } else {
      close(pipeEnds[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
  }

  ~HelperProcess() {
    if (output_ >= 0) {
      close(output_);
    }
    Reap();
  }

  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  int Output() const { return output_; }
  const std::string& Text() const { return text_; }

  // Reads what has arrived without waiting; true once the output has ended (the helper closed
  // it, or printed more than any answer takes).
  bool ReadMore() {
    char buffer[4096];
    for (;;) {
      const ssize_t count = read(output_, buffer, sizeof buffer);
      if (count > 0) {
        text_.append(buffer, static_cast<std::size_t>(count));
        if (text_.size() > kMostOutput) {
          text_.clear();
          return true;
        }
        continue;
      }
      if (count < 0 && errno == EINTR) {
        continue;
      }
      return count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }

  // Ends the helper: it has normally ended already once its output has; one that has not is
  // killed, so that this never waits on it.
  void Reap() {
    if (pid_ <= 0) {
      return;
    }
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

std::vector<int> ResultsOfText(const std::string& text, std::size_t count) {
  std::vector<int> results(count, kProbeImpossible);
  std::istringstream lines(text);
  std::string line;
  for (std::size_t index = 0; index < count && std::getline(lines, line); ++index) {
    results[index] = EchoResultOfText(line).value_or(kProbeImpossible);
  }
  return results;
}

std::string DottedText(std::uint32_t addressNetOrder) {
  in_addr address{addressNetOrder};
  char text[INET_ADDRSTRLEN]{};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::string HelperBesideProgram() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return "";
  }
  return (program.parent_path() / KZD_ECHO_HELPER_FROM_BIN).lexically_normal().string();
}

}  // namespace

const char* EchoResultText(int result) {
  switch (result) {
    case kProbeFree:
      return "free";
    case kProbeInUse:
      return "in use";
    default:
      return "cannot probe";
  }
}

std::optional<int> EchoResultOfText(std::string_view text) {
  for (const int result : {kProbeFree, kProbeInUse, kProbeImpossible}) {
    if (text == EchoResultText(result)) {
      return result;
    }
  }
  return std::nullopt;
}

const std::string& FindEchoHelper() {
  static const std::string found = [] {
    for (const std::string& candidate :
         {HelperBesideProgram(), std::string(KZD_ECHO_HELPER_PATH)}) {
      if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    return std::string();
  }();
  return found;
}

void ProbeAddressesThroughHelper(const std::string& path,
                                 const std::vector<std::uint32_t>& addressesNetOrder,
                                 DeadlineTimer& timer,
                                 std::function<void(std::vector<int> results)> done) {
  const std::size_t count = addressesNetOrder.size();
  std::vector<std::string> arguments;
  for (const std::uint32_t address : addressesNetOrder) {
    arguments.push_back(DottedText(address));
  }
  auto helper = std::make_shared<HelperProcess>(path, arguments);
  if (count == 0 || count > kEchoHelperMaxAddresses || !helper->Started()) {
    helper.reset();
    done(std::vector<int>(count, kProbeImpossible));
    return;
  }
  // Shared by both callbacks; whichever ends the wait calls `done` once.
  struct Wait {
    std::shared_ptr<HelperProcess> helper;
    std::size_t count;
    std::function<void(std::vector<int>)> done;
    void Finish() {
      helper->Reap();
      const std::function<void(std::vector<int>)> call = std::move(done);
      done = nullptr;
      if (call) {
        call(ResultsOfText(helper->Text(), count));
      }
    }
  };
  auto wait = std::make_shared<Wait>(Wait{helper, count, std::move(done)});
  timer.Arm(
      static_cast<long>(kEchoHelperWaitMs) * 1000, helper->Output(),
      [wait, &timer] {
        if (wait->helper->ReadMore()) {
          // Cancelling destroys this callback: keep what is still needed.
          const auto finishNow = wait;
          timer.Cancel();
          finishNow->Finish();
        }
      },
      // Whatever the helper answered by now counts; the rest cannot be judged.
      [wait] {
        wait->helper->ReadMore();
        wait->Finish();
      });
}

std::string CheckEchoHelper(const std::string& path) {
  HelperProcess helper(path, {"--check"});
  if (!helper.Started()) {
    return "";
  }
  pollfd output{helper.Output(), POLLIN, 0};
  for (int waited = 0; waited < kEchoHelperWaitMs; waited += 100) {
    if (poll(&output, 1, 100) > 0 && helper.ReadMore()) {
      break;
    }
  }
  std::string kind = helper.Text();
  if (!kind.empty() && kind.back() == '\n') {
    kind.pop_back();
  }
  return kind == "ping" || kind == "raw" || kind == "none" ? kind : "";
}

}  // namespace kzd

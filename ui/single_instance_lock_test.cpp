/*
 * Checks the one-holder-per-name lock twice over: in this process, by calling SingleInstanceLock
 * directly, and from outside, by starting the built tool and watching the kernel's lock list and
 * the tool's socket. The direct cases swap XDG_RUNTIME_DIR through a scoped guard, while a started
 * tool gets the same variable in its own environment. Order matters in the process cases: the
 * first copy must be seen holding its lock before a second starts, or either could win it.
 */
#include "single_instance_lock.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "run_program.h"

namespace kzd {
namespace {

using Result = SingleInstanceLock::Result;

TEST(SingleInstanceLockTest, OneHolderPerNameUntilItGoes) {
  auto first = std::make_unique<SingleInstanceLock>();
  SingleInstanceLock second;
  SingleInstanceLock otherName;
  EXPECT_EQ(first->Acquire("kzd-lock-test"), Result::kAcquired);
  EXPECT_EQ(second.Acquire("kzd-lock-test"), Result::kAlreadyRunning);
  EXPECT_EQ(otherName.Acquire("kzd-lock-test-2"), Result::kAcquired);
  // Nothing but the destructor runs here, so the retry below shows that it gives up the name, and
  // that an object refused once can ask again.
  first.reset();
  EXPECT_EQ(second.Acquire("kzd-lock-test"), Result::kAcquired);
}

// XDG_RUNTIME_DIR as a case wants it (unset for nullopt), put back afterwards.
class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const std::optional<std::string>& value) {
    // Copied into a string at once, because setenv and unsetenv may invalidate the pointer getenv
    // returned.
    if (const char* old = getenv("XDG_RUNTIME_DIR")) {
      old_ = old;
    }
    if (value) {
      setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  ~ScopedRuntimeDir() {
    if (old_) {
      setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
  ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
  ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

 private:
  // Nullopt when the variable was unset on entry, so that the destructor unsets it again instead
  // of leaving it empty.
  std::optional<std::string> old_;
};

// Uses lstat, so a symbolic link is reported as a link and not as its target. A path that cannot
// be examined gives 0, which has no file type bits; S_ISSOCK is false for it.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(RaiseSocketPathTest, OnlyInAFolderPrivateToTheUser) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const std::string base = root.path().toStdString();
  // The process id keeps test runs going on at the same time apart, since the fallback folder lies
  // in the shared /tmp.
  const std::string name = "kzd-raise-test-" + std::to_string(getpid());
  const std::string fallback = "/tmp/" + name + "-" + std::to_string(getuid());
  std::filesystem::remove_all(fallback);

  for (const char* folder : {"private", "open", "group", "nobodys"}) {
    ASSERT_EQ(mkdir((base + "/" + folder).c_str(), 0700), 0);
  }
  // Set with chmod, because the umask can take bits away from a mode given to mkdir.
  chmod((base + "/open").c_str(), 0755);
  chmod((base + "/group").c_str(), 0710);
  // Giving a folder to another user needs privilege. Without it the folder stays ours, and the
  // check on a foreign owner further down is left out.
  const bool canGiveAway = chown((base + "/nobodys").c_str(), 65534, 65534) == 0;
  ASSERT_EQ(symlink((base + "/private").c_str(), (base + "/link").c_str()), 0);

  const struct {
    std::optional<std::string> runtime;
    std::string path;
  } cases[] = {
      {base + "/private", base + "/private/" + name + ".raise"},
      {base + "/open", ""},
      {base + "/group", ""},
      {base + "/link", ""},
      {base + "/" + std::string(100, 'x'), ""},
      // Without a usable runtime folder, a folder of the user's own in /tmp.
      {std::nullopt, fallback + "/" + name + ".raise"},
      {"relative", fallback + "/" + name + ".raise"},
  };
  // Private like the accepted folder, so only its length can rule it out: 1 + 100 + 1 characters
  // for the folder, 15 for "kzd-raise-test-" and 6 for ".raise" make 123 before the base and
  // process id are added, while a socket address on Linux holds 108 bytes.
  mkdir((base + "/" + std::string(100, 'x')).c_str(), 0700);
  for (const auto& c : cases) {
    ScopedRuntimeDir runtime(c.runtime);
    EXPECT_EQ(SingleInstanceLock::RaiseSocketPath(name), c.path) << c.runtime.value_or("unset");
  }
  // The test removed this folder at the start and has not made it since, so the mode is the one
  // RaiseSocketPath gave it. The mask drops the file type bits.
  EXPECT_EQ(ModeOf(fallback) & 07777, 0700u);
  if (canGiveAway) {
    ScopedRuntimeDir runtime(base + "/nobodys");
    EXPECT_EQ(SingleInstanceLock::RaiseSocketPath(name), "");
  }

  // A folder someone else made there first, or left open, is not taken.
  std::filesystem::remove_all(fallback);
  ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
  chmod(fallback.c_str(), 0777);
  {
    ScopedRuntimeDir runtime(std::nullopt);
    EXPECT_EQ(SingleInstanceLock::RaiseSocketPath(name), "");
    EXPECT_FALSE(SingleInstanceLock::AskRunningCopyToRaise(name));
  }
  // Still 0777: both calls refused the folder as they found it and did not tighten its mode.
  EXPECT_EQ(ModeOf(fallback) & 07777, 0777u);
  std::filesystem::remove_all(fallback);
}

// Whether process `pid` holds an flock, as the kernel lists it.
bool HoldsFlock(qint64 pid) {
  // A held lock reads like "1: FLOCK ADVISORY WRITE 1234 ...", with the holder as fifth field. A
  // process still waiting for a lock has "->" in second place, so it does not count as a holder.
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access;
    qint64 holder = 0;
    if (fields >> number >> kind >> mode >> access >> holder && kind == "FLOCK" && holder == pid) {
      return true;
    }
  }
  return false;
}

// The tool started in the background, offscreen, with `runtimeDir` for its lock and socket.
class ToolProcess {
 public:
  ToolProcess(const QString& program, const QString& runtimeDir)
      // Loopback only: the tool's endpoint never leaves this machine.
      : program_({program.toStdString(),
                  {"--interface", "lo"},
                  nullptr,
                  {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtimeDir.toStdString()}}) {}
  test::StartedProgram& Program() { return program_; }
  bool WaitUntilItHoldsItsLock() {
    // Polls for up to 10 seconds while this process's own events keep running; false when the time
    // runs out.
    return QTest::qWaitFor([this] { return HoldsFlock(program_.Pid()); }, 10000);
  }

 private:
  test::StartedProgram program_;
};

TEST(SingleInstanceTest, ASecondCopyEndsAtOnceAndACopyUnderAnotherNameRunsBeside) {
  QTemporaryDir runtimeDir;
  QTemporaryDir copyDir;
  ASSERT_TRUE(runtimeDir.isValid() && copyDir.isValid());
  const QString tool = QStringLiteral(KZD_GUI_EXE);

  ToolProcess first(tool, runtimeDir.path());
  ASSERT_TRUE(first.WaitUntilItHoldsItsLock()) << first.Program().Result().err;

  ToolProcess second(tool, runtimeDir.path());
  ASSERT_TRUE(second.Program().WaitFor(5));
  const test::ProgramResult ended = second.Program().Result();
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");

  // Same program and same runtime folder as the two before, so only the copy's own file can give
  // it a lock of its own. QFile::copy carries the permissions over, which keeps the copy
  // executable.
  const QString copy = copyDir.filePath(QStringLiteral("kzd01-setting-tool-spare"));
  ASSERT_TRUE(QFile::copy(tool, copy));
  ToolProcess renamed(copy, runtimeDir.path());
  EXPECT_TRUE(renamed.WaitUntilItHoldsItsLock());
  EXPECT_TRUE(renamed.Program().Running());
  EXPECT_TRUE(first.Program().Running());
}

// Sends `bytes` to the socket at `path` as a process of this user; false when nobody listens.
bool SendTo(const QString& path, const QByteArray& bytes) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(2000)) {
    return false;
  }
  socket.write(bytes);
  // Pushes the bytes out before the connection is closed. The result is not looked at: true from
  // this function means that somebody accepted the connection, not that the bytes were read.
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  return true;
}

TEST(SingleInstanceTest, TheRunningCopyHearsLaterCopiesOnASocketOnlyTheUserCanReach) {
  QTemporaryDir runtimeDir;
  ASSERT_TRUE(runtimeDir.isValid());
  const QString tool = QStringLiteral(KZD_GUI_EXE);
  const QString socketPath = runtimeDir.filePath(QStringLiteral("kzd01-setting-tool.raise"));
  // Each try connects and sends nothing, so the polling itself asks the tool for nothing.
  const auto listening = [&socketPath] {
    return QTest::qWaitFor([&socketPath] { return SendTo(socketPath, {}); }, 10000);
  };

  auto first = std::make_unique<ToolProcess>(tool, runtimeDir.path());
  ASSERT_TRUE(first->WaitUntilItHoldsItsLock());
  ASSERT_TRUE(listening()) << first->Program().Result().err;
  const mode_t mode = ModeOf(socketPath.toStdString());
  EXPECT_TRUE(S_ISSOCK(mode));
  // The owner's alone from the moment it can be reached.
  EXPECT_EQ(mode & 077, 0u);
  // On Linux, connecting to a socket file needs write permission on it, so the owner must keep
  // that bit.
  EXPECT_NE(mode & S_IWUSR, 0u);
  EXPECT_EQ(ModeOf(runtimeDir.path().toStdString()) & 077, 0u);

  // Nonsense, an endless line and a later copy's request; the copy runs on through each.
  ASSERT_TRUE(SendTo(socketPath, "rais"));
  ASSERT_TRUE(SendTo(socketPath, QByteArray(100000, 'r')));
  {
    // This process must look in the tool's runtime folder, or it would work out another socket
    // path.
    ScopedRuntimeDir runtime(runtimeDir.path().toStdString());
    EXPECT_TRUE(SingleInstanceLock::AskRunningCopyToRaise("kzd01-setting-tool"));
  }
  ToolProcess second(tool, runtimeDir.path());
  ASSERT_TRUE(second.Program().WaitFor(5));
  EXPECT_EQ(second.Program().Result().exitCode, 0);
  // Gives the first copy time to act on what it was sent before it is checked for still running.
  QTest::qWait(200);
  EXPECT_TRUE(first->Program().Running());

  // A copy that was killed leaves its socket; the next copy to run listens in its place.
  ::kill(first->Program().Pid(), SIGKILL);
  first.reset();
  // SIGKILL cannot be caught, so the copy had no chance to remove its socket: the file is still
  // there, but nobody answers on it.
  ASSERT_TRUE(QFile::exists(socketPath));
  EXPECT_FALSE(SendTo(socketPath, {}));
  ToolProcess next(tool, runtimeDir.path());
  ASSERT_TRUE(next.WaitUntilItHoldsItsLock());
  EXPECT_TRUE(listening()) << next.Program().Result().err;
}

}  // namespace
}  // namespace kzd

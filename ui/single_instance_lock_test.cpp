#include "single_instance_lock.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>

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
  first.reset();
  EXPECT_EQ(second.Acquire("kzd-lock-test"), Result::kAcquired);
}

// Whether process `pid` holds an flock, as the kernel lists it.
bool HoldsFlock(qint64 pid) {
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

class ToolProcess {
 public:
  ToolProcess(const QString& program, const QString& runtimeDir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    process_.setProcessEnvironment(environment);
    // Loopback only: the tool's endpoint never leaves this machine.
    process_.start(program, {QStringLiteral("--interface"), QStringLiteral("lo")});
    process_.waitForStarted();
  }
  ~ToolProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  QProcess& Process() { return process_; }
  bool WaitUntilItHoldsItsLock() {
    return QTest::qWaitFor([this] { return HoldsFlock(process_.processId()); }, 10000);
  }

 private:
  QProcess process_;
};

TEST(SingleInstanceTest, ASecondCopyEndsAtOnceAndACopyUnderAnotherNameRunsBeside) {
  QTemporaryDir runtimeDir;
  QTemporaryDir copyDir;
  ASSERT_TRUE(runtimeDir.isValid() && copyDir.isValid());
  const QString tool = QStringLiteral(KZD_GUI_EXE);

  ToolProcess first(tool, runtimeDir.path());
  ASSERT_TRUE(first.WaitUntilItHoldsItsLock())
      << first.Process().readAllStandardError().toStdString();

  ToolProcess second(tool, runtimeDir.path());
  ASSERT_TRUE(second.Process().waitForFinished(5000));
  EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.Process().exitCode(), 0);
  EXPECT_TRUE(second.Process().readAllStandardOutput().isEmpty());
  EXPECT_TRUE(second.Process().readAllStandardError().isEmpty());

  const QString copy = copyDir.filePath(QStringLiteral("kzd01-setting-tool-spare"));
  ASSERT_TRUE(QFile::copy(tool, copy));
  ToolProcess renamed(copy, runtimeDir.path());
  EXPECT_TRUE(renamed.WaitUntilItHoldsItsLock());
  EXPECT_EQ(renamed.Process().state(), QProcess::Running);
  EXPECT_EQ(first.Process().state(), QProcess::Running);
}

}  // namespace
}  // namespace kzd

/*
 * Tests the early command line answer at two levels. The first test calls the parser directly with
 * made-up argument lists; the other two start the built program through RunTool and compare its
 * exit status and both output streams. Each test walks a table of cases and puts the joined
 * arguments into its failure messages, as the cases have no names.
 */
#include "tool_command_line.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <vector>

#include "run_program.h"
#include "single_instance_lock.h"

namespace kzd {
namespace {

// Arguments are matched as whole words and the first match wins: "--help --version" gives kHelp,
// while "-hv" is neither -h nor a version request. --bench-idle takes a value just as --interface
// does, so the --version after it is skipped.
TEST(ToolCommandLineTest, HelpAndVersionAreFoundAmongTheOptionsButNotAsValues) {
  const struct {
    std::vector<const char*> arguments;
    EarlyAnswer answer;
  } cases[] = {
      {{}, EarlyAnswer::kNone},
      {{"--help"}, EarlyAnswer::kHelp},
      {{"-h"}, EarlyAnswer::kHelp},
      {{"--version"}, EarlyAnswer::kVersion},
      {{"--interface", "lo", "--version"}, EarlyAnswer::kVersion},
      {{"-platform", "offscreen", "--help", "--version"}, EarlyAnswer::kHelp},
      // An adapter may be called anything; its name is not an option.
      {{"--interface", "--help"}, EarlyAnswer::kNone},
      {{"--bench-idle", "--version"}, EarlyAnswer::kNone},
      {{"--", "--help"}, EarlyAnswer::kNone},
      {{"--helpful", "-hv", "--versions"}, EarlyAnswer::kNone},
  };
  for (const auto& c : cases) {
    // argv[0] is the program's name, so the empty case passes a count of 1. No null pointer ends
    // this array, so the parser has to stop at argc.
    std::vector<const char*> argv = {"kzd01-setting-tool"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) {
      shown += std::string(" ") + argument;
    }
    EXPECT_EQ(EarlyCommandLineAnswer(static_cast<int>(argv.size()), argv.data()), c.answer)
        << shown;
  }
}

struct ToolRun {
  // Stays -1 unless the program ended by itself, so that such a run matches neither of the
  // expected statuses, 0 and 2.
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built tool in this test program's private runtime folder, without a display or a
// Qt platform unless `platform` names one. A run that does not end by itself within 20 s, or
// ends by a signal, has exit code -1.
ToolRun RunTool(const QStringList& arguments, const QString& platform = {}) {
  test::ProgramCall call{KZD_GUI_EXE, {}};
  for (const QString& argument : arguments) {
    call.arguments.push_back(argument.toStdString());
  }
  // Bare names are variables the program must not inherit from the test's environment; a
  // NAME=value entry sets one.
  call.environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  if (!platform.isEmpty()) {
    call.environment.push_back("QT_QPA_PLATFORM=" + platform.toStdString());
  }
  call.timeoutSeconds = 20;
  const test::ProgramResult result = test::RunProgram(call);
  ToolRun run;
  // The output is dropped as well: after a signal both strings stay empty.
  if (result.signal != 0) {
    return run;
  }
  run.exitCode = result.exitCode;
  run.out = QString::fromStdString(result.out);
  run.err = QString::fromStdString(result.err);
  return run;
}

TEST(ToolCommandLineTest, HelpAndVersionAnswerWithoutADisplayWhileAnotherCopyRuns) {
  // Held here as a running tool holds it, in the runtime folder the tool is started with.
  SingleInstanceLock running;
  // An assertion that ends the test, since without the lock held the runs below would prove
  // nothing. The lock object stays in scope until the loop is done.
  ASSERT_EQ(running.Acquire("kzd01-setting-tool"), SingleInstanceLock::Result::kAcquired);

  const QString version = QStringLiteral("kzd01-setting-tool " KZD_VERSION "\n");
  const struct {
    QStringList arguments;
    bool help;
  } cases[] = {
      {{QStringLiteral("--help")}, true},
      {{QStringLiteral("-h")}, true},
      {{QStringLiteral("--interface"), QStringLiteral("lo"), QStringLiteral("--help")}, true},
      {{QStringLiteral("--version")}, false},
      {{QStringLiteral("--interface"), QStringLiteral("lo"), QStringLiteral("--version")}, false},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.arguments);
    const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 0) << shown << "\n" << run.err.toStdString();
    EXPECT_EQ(run.err, QString()) << shown;
    // Help is only probed for its start and three options, so its wording may change. The version
    // must match exactly, down to the one newline at its end.
    if (c.help) {
      EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: kzd01-setting-tool"))) << shown;
      for (const char* option : {"--interface NAME", "-h, --help", "--version"}) {
        EXPECT_TRUE(run.out.contains(QString::fromLatin1(option))) << shown << ": " << option;
      }
    } else {
      EXPECT_EQ(run.out, version) << shown;
    }
  }
}

// Qt's own parser offers --help-all beside --help; here it has to be refused like any unknown
// option.
TEST(ToolCommandLineTest, AnUnknownOptionOrArgumentEndsWithAShortUsageAndStatusTwo) {
  const struct {
    QStringList arguments;
    const char* named;
  } cases[] = {
      {{QStringLiteral("--no-such-option")}, "no-such-option"},
      {{QStringLiteral("--help-all")}, "help-all"},
      {{QStringLiteral("--interface"), QStringLiteral("lo"), QStringLiteral("extra")}, "extra"},
  };
  for (const auto& c : cases) {
    // These errors are found once the application exists, so the run needs a platform that works
    // without a display.
    const ToolRun run = RunTool(c.arguments, QStringLiteral("offscreen"));
    const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 2) << shown << "\n" << run.err.toStdString();
    EXPECT_EQ(run.out, QString()) << shown;
    // The expected names carry no dashes, so the check holds whether or not the message prints
    // them.
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.named))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage: kzd01-setting-tool"))) << shown;
    // Short: the usage line and a pointer to --help, not the whole help.
    EXPECT_LE(run.err.count(QLatin1Char('\n')), 4) << run.err.toStdString();
  }
}

}  // namespace
}  // namespace kzd

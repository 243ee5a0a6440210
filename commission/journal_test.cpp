// The journal as a file: lines that read back as written whatever the texts hold, a torn line
// skipped, folders made private, and a journal that cannot be written saying why.
#include "journal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kzd {
namespace {

JournalEntry Entry(const std::string& name, const std::string& outcome) {
  return {"2026-12-14T13:05:09+0100",
          "eth1",
          "00:00:5E:00:53:11",
          name,
          {{"Name", "HALL A", name}, {"IP Address", "10.250.77.11", "10.250.77.99"}},
          outcome,
          "The setting is completed"};
}

void ExpectSame(const JournalEntry& a, const JournalEntry& b) {
  EXPECT_EQ(a.time, b.time);
  EXPECT_EQ(a.adapter, b.adapter);
  EXPECT_EQ(a.mac, b.mac);
  EXPECT_EQ(a.name, b.name);
  // An ASSERT because the loop indexes both lists by one count; a mismatch leaves this helper at
  // once, with outcome and message not compared.
  ASSERT_EQ(a.changes.size(), b.changes.size());
  for (std::size_t i = 0; i < a.changes.size(); ++i) {
    EXPECT_EQ(a.changes[i].field, b.changes[i].field);
    EXPECT_EQ(a.changes[i].before, b.changes[i].before);
    EXPECT_EQ(a.changes[i].after, b.changes[i].after);
  }
  EXPECT_EQ(a.outcome, b.outcome);
  EXPECT_EQ(a.message, b.message);
}

// Gives each test a fresh folder of its own, so that journals start out missing and no test sees
// another's files.
class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this has to be an array and not a pointer to
    // a literal.
    char folder[] = "/tmp/kzd-journal-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

TEST_F(JournalTest, LinesReadBackAsWrittenWhateverTheTextsHold) {
  for (const std::string name :
       {"HALL A", "quote \" and \\ back", "line\nbreak", "=1+2", "caf\xc3\xa9"}) {
    SCOPED_TRACE(name);
    const JournalEntry written = Entry(name, "completed");
    const std::string line = JournalLine(written);
    // ReadAll splits at line ends, so the one inside "line\nbreak" must have been escaped.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<JournalEntry> read = ParseJournalLine(line);
    ASSERT_TRUE(read.has_value());
    ExpectSame(*read, written);
  }
  // Bytes that are no UTF-8 are replaced, never a reason to lose the line.
  const std::optional<JournalEntry> raw =
      ParseJournalLine(JournalLine(Entry("\xff\xfe", "failed")));
  ASSERT_TRUE(raw.has_value());
  // The name comes back with replacement characters, so the outcome is compared instead.
  EXPECT_EQ(raw->outcome, "failed");
  // In turn: nothing at all, JSON cut off within a string, JSON that is no object, and an object
  // without a time.
  for (const char* torn : {"", "{\"time\":\"2026", "[]", "{\"mac\":\"x\"}"}) {
    EXPECT_FALSE(ParseJournalLine(torn).has_value()) << torn;
  }
}

TEST_F(JournalTest, AppendsInOrderInAPrivateFolderItMakes) {
  Journal journal(root_ + "/state/kzd01/journal.jsonl");
  ASSERT_TRUE(journal.Append(Entry("ONE", "completed"))) << journal.Problem();
  ASSERT_TRUE(journal.Append(Entry("TWO", "failed"))) << journal.Problem();
  // A torn line, as a crash in the middle of a write would leave, is skipped.
  std::ofstream(journal.Path(), std::ios::app) << "{\"time\":\"2026-12";
  // Ends the torn line, so that THREE starts on a line of its own.
  std::ofstream(journal.Path(), std::ios::app) << "\n";
  ASSERT_TRUE(journal.Append(Entry("THREE", "interrupted")));
  const std::vector<JournalEntry> entries = journal.ReadAll();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "ONE");
  EXPECT_EQ(entries[1].outcome, "failed");
  EXPECT_EQ(entries[2].name, "THREE");
  struct stat folder {};
  ASSERT_EQ(stat((root_ + "/state/kzd01").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  struct stat file {};
  ASSERT_EQ(stat(journal.Path().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenSaysWhy) {
  std::ofstream(root_ + "/a-file") << "x";
  // The first path fails at a-file/kzd01: mkdir finds a-file itself existing, then cannot make a
  // folder inside a plain file. /dev/full opens but refuses writes for want of space, and the
  // empty path is turned away before the file system is touched.
  const struct {
    std::string path;
    const char* problem;
  } cases[] = {
      {root_ + "/a-file/kzd01/journal.jsonl", "cannot make the folder"},
      {"/dev/full", "cannot write /dev/full"},
      {"", "no state folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Journal journal(c.path);
    EXPECT_FALSE(journal.Append(Entry("X", "completed")));
    EXPECT_NE(journal.Problem().find(c.problem), std::string::npos) << journal.Problem();
    // A setting's record tells of it once, however many settings follow.
    EXPECT_NE(journal.Record(Entry("X", "completed")).find(c.problem), std::string::npos);
    // The direct Append above did not use up the one message; the first Record did, by setting
    // told_.
    EXPECT_EQ(journal.Record(Entry("Y", "completed")), "");
  }
}

TEST(JournalPath, StateHomeFirstThenHome) {
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied before setenv, which may invalidate what getenv returned. Afterwards the pointers are
  // only compared with null, to tell unset from empty.
  const std::string state = savedState != nullptr ? savedState : "";
  const std::string home = savedHome != nullptr ? savedHome : "";
  setenv("XDG_STATE_HOME", "/s", 1);
  setenv("HOME", "/h", 1);
  EXPECT_EQ(DefaultJournalPath(), "/s/kzd01/journal.jsonl");
  setenv("XDG_STATE_HOME", "relative",
         1);  // not absolute: ignored, as the XDG base directory rules say
  EXPECT_EQ(DefaultJournalPath(), "/h/.local/state/kzd01/journal.jsonl");
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  EXPECT_EQ(DefaultJournalPath(), "");
  // A variable that was unset is removed again rather than left empty, since later tests in this
  // process share the environment.
  savedState != nullptr ? setenv("XDG_STATE_HOME", state.c_str(), 1) : unsetenv("XDG_STATE_HOME");
  savedHome != nullptr ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

TEST(JournalTime, ReadsBackWhatItWritesAndPlainDatesAsLocalTime) {
  const auto now = std::chrono::system_clock::now();
  const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(now);
  // The text holds whole seconds, so it is compared with the time after its fraction is cut off.
  EXPECT_EQ(ParseJournalTime(JournalTime(now)), seconds);
  // Both texts mean 12:05:09 UTC, so the zone must count and not just the digits.
  EXPECT_EQ(ParseJournalTime("2026-12-14T13:05:09+0100"),
            ParseJournalTime("2026-12-14T12:05:09+0000"));
  const auto midnight = ParseJournalTime("2026-12-14");
  ASSERT_TRUE(midnight.has_value());
  EXPECT_EQ(ParseJournalTime("2026-12-14T00:00"), midnight);
  // The first 19 characters leave out the zone, which depends on the machine.
  EXPECT_EQ(JournalTime(*midnight).substr(0, 19), "2026-12-14T00:00:00");
  // Far beyond what nanosecond clocks hold, yet still a date to compare with.
  const auto far = ParseJournalTime("2999-01-01");
  ASSERT_TRUE(far.has_value());
  EXPECT_GT(*far, *midnight);
  // Nothing to read, no digits, a month 13, an hour 25 and a trailing x: each form either fails to
  // match or leaves text over, and both count as a refusal.
  for (const char* bad : {"", "yesterday", "2026-13-40", "2026-12-14T25:00", "2026-12-14x"}) {
    EXPECT_FALSE(ParseJournalTime(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace kzd

// The man pages and the bash completion against the programs themselves: every verb and option
// the programs' help lists is documented and completed, and the band names completion offers
// are the ones the device link shows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "value_names.h"

namespace kzd {
namespace {

const std::string kPackaging = KZD_PACKAGING_DIR;

// The help's entries of one section ("Options:", "Subcommands:"): the first column, split at
// commas, so "-f,--file TEXT" gives "-f" and "--file".
std::vector<std::string> HelpEntries(const std::string& help, const std::string& section) {
  std::vector<std::string> entries;
  std::istringstream lines(help);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != ' ') {
      inside = line == section;
      continue;
    }
    if (!inside || line.size() < 3 || line[2] == ' ') {
      continue;  // a wrapped description
    }
    std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
    std::string name;
    while (std::getline(names, name, ',')) {
      entries.push_back(name);
    }
  }
  return entries;
}

std::vector<std::string> LongOptions(const std::string& help) {
  std::vector<std::string> options;
  for (const std::string& entry : HelpEntries(help, "Options:")) {
    if (entry.starts_with("--")) {
      options.push_back(entry);
    }
  }
  return options;
}

// A folder of the test's own for the GUI's instance lock, so a GUI running elsewhere in the
// session cannot make the help's copy end at once without printing.
const std::string& PrivateRuntimeFolder() {
  struct Folder {
    Folder() {
      char name[] = "/tmp/kzd-docs-test-XXXXXX";
      path = mkdtemp(name) != nullptr ? name : "/nonexistent";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

std::string Help(const std::string& program, const std::vector<std::string>& arguments) {
  // The GUI answers without a display on Qt's offscreen platform.
  std::vector<std::string> command = {"QT_QPA_PLATFORM=offscreen",
                                      "XDG_RUNTIME_DIR=" + PrivateRuntimeFolder(), program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back("--help");
  const test::ProgramResult result = test::RunProgram("/usr/bin/env", command);
  EXPECT_EQ(result.exitCode, 0) << program << "\n" << result.err;
  return result.out;
}

// Formats the page as man does, printing only groff's warnings.
test::ProgramResult CheckManPage(const std::string& page) {
  return test::RunProgram("/usr/bin/env",
                          {"groff", "-man", "-Tutf8", "-ww", "-z", kPackaging + "/" + page});
}

struct ProgramPage {
  const char* program;
  const char* page;
  std::size_t leastNames;  // verbs and long options its help lists at the least
};
const ProgramPage kPages[] = {
    {KZD01CTL_PATH, "kzd01ctl.1", 4},
    {KZD_SIM_PATH, "kzd01-sim.1", 4},
#ifdef KZD_GUI_PATH
    {KZD_GUI_PATH, "kzd01-setting-tool.1", 2},
#endif
};

TEST(ManPageTest, RendersWithoutWarnings) {
  for (const ProgramPage& page : kPages) {
    const test::ProgramResult result = CheckManPage(page.page);
    EXPECT_EQ(result.exitCode, 0) << page.page;
    EXPECT_EQ(result.err, "") << page.page;
  }
}

// The words of the page's paragraph tags (the line after each .TP), roff escapes removed:
// what a reader finds at the left margin of a list.
std::set<std::string> TagWords(const std::string& page) {
  std::ifstream in(kPackaging + "/" + page);
  std::set<std::string> words;
  std::string line;
  bool tag = false;
  while (std::getline(in, line)) {
    if (tag) {
      line = std::regex_replace(line, std::regex(R"(^\.B[IR]?|\\f[BIRP]|")"), " ");
      line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
      std::istringstream split(std::regex_replace(line, std::regex("[,|\\[\\]]"), " "));
      std::string word;
      while (split >> word) {
        words.insert(word);
      }
    }
    tag = line == ".TP";
  }
  return words;
}

TEST(ManPageTest, HasAParagraphForEveryVerbAndOptionTheProgramHas) {
  for (const ProgramPage& page : kPages) {
    const std::set<std::string> tags = TagWords(page.page);
    const std::string help = Help(page.program, {});
    std::vector<std::string> names = LongOptions(help);
    for (const std::string& verb : HelpEntries(help, "Subcommands:")) {
      names.push_back(verb);
      const std::vector<std::string> verbOptions = LongOptions(Help(page.program, {verb}));
      names.insert(names.end(), verbOptions.begin(), verbOptions.end());
    }
    EXPECT_GE(names.size(), page.leastNames) << help;
    for (const std::string& name : names) {
      EXPECT_TRUE(tags.contains(name)) << page.page << " has no paragraph for " << name;
    }
  }
}

// What completion offers for the words so far (the last one being completed), sorted.
std::set<std::string> Complete(const std::vector<std::string>& words) {
  std::vector<std::string> arguments = {
      "-c",
      "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _kzd01ctl;"
      " printf '%s\\n' \"${COMPREPLY[@]}\"",
      kPackaging + "/kzd01ctl.bash-completion", "kzd01ctl"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const test::ProgramResult result = test::RunProgram("/bin/bash", arguments);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::set<std::string> offered;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) {
      offered.insert(line);
    }
  }
  return offered;
}

TEST(CompletionTest, OffersEveryVerbAndOptionTheProgramHas) {
  const std::string help = Help(KZD01CTL_PATH, {});
  const std::set<std::string> verbs = Complete({""});
  const std::vector<std::string> helpVerbs = HelpEntries(help, "Subcommands:");
  EXPECT_EQ(verbs, std::set<std::string>(helpVerbs.begin(), helpVerbs.end()));
  for (const std::string& verb : helpVerbs) {
    std::set<std::string> expected;
    for (const std::string& option : LongOptions(help)) {
      expected.insert(option);
    }
    for (const std::string& option : LongOptions(Help(KZD01CTL_PATH, {verb}))) {
      expected.insert(option);
    }
    EXPECT_EQ(Complete({verb, "--"}), expected) << verb;
  }
}

TEST(CompletionTest, OffersTheBandsOfTheChosenLocation) {
  const char* locations[] = {"japan", "north-america", "europe", "china"};
  for (unsigned int location = 1; location <= 4; ++location) {
    std::set<std::string> bands;
    for (unsigned int bit = 0; bit < 5; ++bit) {
      const std::wstring name = TargetTxBandName(location, bit);
      if (!name.empty()) {
        bands.insert(std::string(name.begin(), name.end()));
      }
    }
    EXPECT_EQ(Complete({"set", "M", "--location", locations[location - 1], "--target-tx", ""}),
              bands)
        << locations[location - 1];
  }
}

struct CompletionCase {
  std::vector<std::string> words;
  std::set<std::string> offered;
};

TEST(CompletionTest, CompletesNamesAndLists) {
  const CompletionCase cases[] = {
      {{"s"}, {"search", "selfcheck", "set"}},
      {{"--json", "--interface", "lo", "b"}, {"blink"}},
      {{"search", "b"}, {}},  // one verb per command line
      {{"set", "M", "--location", "n"}, {"north-america"}},
      {{"set", "M", "--location", "=", "e"}, {"europe"}},
      {{"set", "M", "--location", "=", "europe", "--target-tx", "CE4248,CE"},
       {"CE4248,CE3338", "CE4248,CE5157", "CE4248,CE6267"}},
      {{"set", "M", "--target-tx", "WL,WM,W"}, {"WL,WM,WH"}},
      {{"set", "M", "--remote-ch", ""}, {"default", "CH14", "CH19", "CH24"}},
      {{"set", "M", "--remote-ch", "CH19,"}, {"CH19,CH14", "CH19,CH24"}},
      {{"set", "M", "--name", ""}, {}},
  };
  for (const CompletionCase& c : cases) {
    std::string line;
    for (const std::string& word : c.words) {
      line += " " + word;
    }
    EXPECT_EQ(Complete(c.words), c.offered) << "kzd01ctl" << line;
  }
}

}  // namespace
}  // namespace kzd

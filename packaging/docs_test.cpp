// The man pages and the bash completion against the programs themselves: the verbs, options,
// value words and arguments the programs' help lists are those the man pages document and the
// completion offers, no more and no fewer; no help speaks CLI11's own type words; and the band
// names completion offers are the ones the device link shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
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

// The first column of each entry in one section of a help ("Options:", "Commands:",
// "Arguments:"): "--jobs N", "-f,--file FILE", "set". CLI11 and the GUI both set the
// description apart by two blanks at least, or put it on the next line.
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
    std::string entry = line.substr(2, line.find("  ", 2) - 2);
    entry.erase(entry.find_last_not_of(' ') + 1);
    entries.push_back(entry);
  }
  return entries;
}

// An option's names and value as the reader sees them, in one spelling for help and man page:
// small letters, ", " between names written ",", single blanks.
std::string Synopsis(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  text = std::regex_replace(text, std::regex(R"(\s*,\s+)"), ",");
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The names of an option's synopsis: "-f,--file file" gives "-f" and "--file".
std::vector<std::string> OptionNames(const std::string& synopsis) {
  std::vector<std::string> names;
  std::istringstream split(synopsis.substr(0, synopsis.find(' ')));
  std::string name;
  while (std::getline(split, name, ',')) {
    names.push_back(name);
  }
  return names;
}

std::set<std::string> LongOptions(const std::set<std::string>& synopses) {
  std::set<std::string> options;
  for (const std::string& synopsis : synopses) {
    for (const std::string& name : OptionNames(synopsis)) {
      if (name.starts_with("--")) {
        options.insert(name);
      }
    }
  }
  return options;
}

// What one help or one man page says about a program: its options, and for each verb the
// verb's options and arguments.
struct Documented {
  std::set<std::string> options;  // synopses, "--interface name"
  std::map<std::string, std::set<std::string>> verbOptions;
  std::map<std::string, std::vector<std::string>> verbArguments;  // "mac"
};

// The help as a user reads it (the GUI's too answers before it needs a display).
std::string Help(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = arguments;
  command.push_back("--help");
  const test::ProgramResult result = test::RunProgram(program, command);
  EXPECT_EQ(result.exitCode, 0) << program << "\n" << result.err;
  return result.out;
}

Documented DocumentedByHelp(const std::string& program) {
  Documented documented;
  const std::string help = Help(program, {});
  for (const std::string& entry : HelpEntries(help, "Options:")) {
    documented.options.insert(Synopsis(entry));
  }
  for (const std::string& verb : HelpEntries(help, "Commands:")) {
    const std::string verbHelp = Help(program, {verb});
    std::set<std::string>& options = documented.verbOptions[verb];
    for (const std::string& entry : HelpEntries(verbHelp, "Options:")) {
      options.insert(Synopsis(entry));
    }
    // The verb's help, said once for all in the program's options.
    options.erase("-h,--help");
    for (const std::string& entry : HelpEntries(verbHelp, "Arguments:")) {
      documented.verbArguments[verb].push_back(Synopsis(entry));
    }
  }
  return documented;
}

// The text a man page's macro line prints: `.BI \-\-jobs " N"` gives "--jobs N". The
// two-font macros (.BI, .BR, .IR ...) run their arguments together, .B and .I set them apart.
std::string RoffText(const std::string& line) {
  std::smatch macro;
  std::string text = line;
  if (std::regex_match(line, macro, std::regex(R"(^\.([BIR]{1,2})\s+(.*)$)"))) {
    const bool together = macro[1].length() == 2;
    const std::string arguments = macro[2];
    text.clear();
    const std::regex argument(R"re("([^"]*)"|(\S+))re");
    for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), argument);
         it != std::sregex_iterator(); ++it) {
      if (!text.empty() && !together) {
        text += ' ';
      }
      text += (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    }
  }
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\\(dq)"), "\"");
}

// The options the page's OPTIONS section lists, and in its COMMANDS section the verbs, each
// with the arguments its tag names ("set MAC [options]") and the options indented under it.
Documented DocumentedByManPage(const std::string& page) {
  std::ifstream in(kPackaging + "/" + page);
  Documented documented;
  std::string line;
  std::string section;
  std::string verb;
  int depth = 0;
  bool tag = false;
  while (std::getline(in, line)) {
    const bool wasTag = tag;
    tag = line == ".TP";
    if (line.starts_with(".SH ")) {
      section = RoffText(line.substr(4));
      section.erase(std::remove(section.begin(), section.end(), '"'), section.end());
      depth = 0;
    } else if (line == ".RS") {
      ++depth;
    } else if (line == ".RE") {
      --depth;
    } else if (wasTag && section == "OPTIONS" && depth == 0) {
      documented.options.insert(Synopsis(RoffText(line)));
    } else if (wasTag && section == "COMMANDS" && depth == 0) {
      std::istringstream words(Synopsis(RoffText(line)));
      words >> verb;
      documented.verbOptions[verb];
      std::vector<std::string>& arguments = documented.verbArguments[verb];
      std::string word;
      while (words >> word && !word.starts_with("[")) {
        arguments.push_back(word);
      }
      if (arguments.empty()) {
        documented.verbArguments.erase(verb);
      }
    } else if (wasTag && section == "COMMANDS" && depth == 1) {
      documented.verbOptions[verb].insert(Synopsis(RoffText(line)));
    }
  }
  return documented;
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

// Help and man page list the same options with the same value words, both ways: nothing the
// program has goes undocumented, nothing documented is missing from the program; the same
// for each verb, its options and its arguments.
TEST(ManPageTest, ListsTheOptionsAndVerbsTheProgramHasAndNoOthers) {
  for (const ProgramPage& page : kPages) {
    const Documented help = DocumentedByHelp(page.program);
    const Documented man = DocumentedByManPage(page.page);
    std::size_t names = help.options.size();
    for (const auto& [verb, options] : help.verbOptions) {
      names += 1 + options.size();
    }
    EXPECT_GE(names, page.leastNames) << page.page;
    EXPECT_EQ(man.options, help.options) << page.page << ": OPTIONS (left) and --help (right)";
    EXPECT_EQ(man.verbArguments, help.verbArguments) << page.page;
    std::set<std::string> manVerbs;
    std::set<std::string> helpVerbs;
    for (const auto& [verb, options] : man.verbOptions) {
      manVerbs.insert(verb);
      if (help.verbOptions.contains(verb)) {
        EXPECT_EQ(options, help.verbOptions.at(verb))
            << page.page << ": " << verb << " (left) and " << verb << " --help (right)";
      }
    }
    for (const auto& [verb, options] : help.verbOptions) {
      helpVerbs.insert(verb);
    }
    EXPECT_EQ(manVerbs, helpVerbs) << page.page << ": COMMANDS (left) and --help (right)";
  }
}

// No help speaks CLI11's own words for types, checks and defaults: values are named as the
// man pages name them.
TEST(HelpTest, NamesValuesInTheManPagesWords) {
  const std::regex internal(
      R"(\b(TEXT|UINT|INT|FLOAT|BOOLEAN|ENUM|REQUIRED|SUBCOMMANDS?|Positionals)\b|value in \{|)"
      R"(Option Required|Excludes|Needs:|=[0-9])");
  for (const ProgramPage& page : kPages) {
    const std::string help = Help(page.program, {});
    std::vector<std::string> helps = {help};
    for (const std::string& verb : HelpEntries(help, "Commands:")) {
      helps.push_back(Help(page.program, {verb}));
    }
    for (const std::string& text : helps) {
      std::smatch found;
      EXPECT_FALSE(std::regex_search(text, found, internal))
          << page.page << ": " << found.str() << "\n"
          << text;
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

// The options completion offers, before a verb and after each, are those the help lists.
TEST(CompletionTest, OffersTheVerbsAndOptionsTheProgramHasAndNoOthers) {
  const Documented help = DocumentedByHelp(KZD01CTL_PATH);
  std::set<std::string> verbs;
  for (const auto& [verb, options] : help.verbOptions) {
    verbs.insert(verb);
  }
  EXPECT_EQ(Complete({""}), verbs);
  const std::set<std::string> global = LongOptions(help.options);
  EXPECT_EQ(Complete({"--"}), global);
  for (const auto& [verb, options] : help.verbOptions) {
    std::set<std::string> expected = global;
    expected.merge(LongOptions(options));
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

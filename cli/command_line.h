// The command line of kzd01ctl and kzd01-sim as their users meet it: help that names each value
// by the word the man page uses, and a bad command line said in one line with a pointer to the
// help, ending with exit status 2.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kzd {

inline constexpr int kExitCommandLineDone = 0;  // --help or --version answered
inline constexpr int kExitCommandLineBad = 2;

// Help in the man page's words: an option that takes a value shows its type_name() (set it to
// the man page's word: NAME, A.B.C.D, N ...), without CLI11's defaults, checks and REQUIRED
// marks; a positional argument is named by its word too, the verbs are "commands". Call it
// before the verbs are added: they take the formatter over from the program.
void UseManPageHelp(CLI::App& app, const std::string& helpText = "Print these options and exit");

// A check of a value against a list of names, any case, turned into the name's place in the
// list counted from 1; the refusal lists the names. The help shows the option's own word.
CLI::Validator NameOf(const std::vector<std::string>& names);

// Parses the command line. Empty when the program is to go on; otherwise the exit status, after
// the help or version was printed (0) or the bad command line was said on stderr (2), as
// "program: what is wrong (see program verb --help)".
std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv);

}  // namespace kzd

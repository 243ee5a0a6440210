#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

namespace kzd {

namespace {

// The option's word: type_name() up to the descriptions CLI11 appends after a colon.
std::string ValueWord(const CLI::Option* option) {
  const std::string name = option->get_type_name();
  return name.substr(0, name.find(':'));
}

class ManPageHelp : public CLI::Formatter {
 public:
  ManPageHelp() {
    label("SUBCOMMAND", "COMMAND");
    label("Subcommands", "Commands");
    label("Positionals", "Arguments");
  }

  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    return positional ? ValueWord(option) : CLI::Formatter::make_option_name(option, false);
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional() || option->get_type_size() == 0) {
      return "";
    }
    return " " + ValueWord(option);
  }
};

// Every option CLI11 knows on the command line as far as it was read: the program's and
// those of the verb it reached.
const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->check_name(name)) {
      return option;
    }
  }
  for (const CLI::App* verb : app.get_subcommands()) {
    if (const CLI::Option* option = FindOption(*verb, name)) {
      return option;
    }
  }
  return nullptr;
}

// The verb the command line reached, for the pointer to its help.
std::string VerbPath(const CLI::App& app) {
  const std::vector<CLI::App*> verbs = app.get_subcommands();
  return verbs.empty() ? "" : " " + verbs.front()->get_name() + VerbPath(*verbs.front());
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The one line a parse error is told in, without the program's name.
std::string CommandLineProblem(const CLI::App& app, const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // The first word that was not taken, however many followed it.
    const std::vector<std::string> extras = app.remaining(true);
    const std::string first =
        extras.empty() ? what.substr(what.rfind(' ') + 1) : std::string(extras.front());
    if (StartsWith(first, "-")) {
      return "unknown option " + first;
    }
    const bool hasVerbs = !app.get_subcommands([](const CLI::App*) { return true; }).empty();
    if (hasVerbs && app.get_subcommands().empty()) {
      return "unknown command " + first;
    }
    return "unexpected argument " + first;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "--file: 1 required TEXT missing", "--units: At Most 1 required but received 2"
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = FindOption(app, name);
    if (what.find("At Most") != std::string::npos) {
      return name + " is given more than once";
    }
    if (option != nullptr) {
      return name + " needs a value: " + ValueWord(option);
    }
    return name + " needs a value";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    // "mac is required": a positional argument by its word
    const std::size_t end = what.rfind(" is required");
    const CLI::Option* option =
        end == std::string::npos ? nullptr : FindOption(app, what.substr(0, end));
    if (option != nullptr && option->get_positional()) {
      return ValueWord(option) + " is missing";
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // "Could not convert: --seed = x"
    const std::size_t name = what.find(": ");
    const std::size_t equals = what.find(" = ");
    if (name != std::string::npos && equals != std::string::npos && equals > name) {
      const std::string optionName = what.substr(name + 2, equals - name - 2);
      const CLI::Option* option = FindOption(app, optionName);
      return optionName + ": \"" + what.substr(equals + 3) + "\" is not " +
             (option != nullptr ? "a valid " + ValueWord(option) : std::string("valid"));
    }
  }
  return what;
}

}  // namespace

void UseManPageHelp(CLI::App& app, const std::string& helpText) {
  app.formatter(std::make_shared<ManPageHelp>());
  app.set_help_flag("-h,--help", helpText);
}

CLI::Validator NameOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t index = 0; index < names.size(); ++index) {
    list += (index == 0 ? "" : index + 1 == names.size() ? " or " : ", ") + names[index];
  }
  return CLI::Validator(
      [names, list](std::string& value) -> std::string {
        for (std::size_t index = 0; index < names.size(); ++index) {
          if (std::equal(value.begin(), value.end(), names[index].begin(), names[index].end(),
                         [](unsigned char a, unsigned char b) {
                           return std::tolower(a) == std::tolower(b);
                         })) {
            value = std::to_string(index + 1);
            return "";
          }
        }
        return "\"" + value + "\" is none of " + list;
      },
      "");
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(error);  // --help or --version, printed on stdout
      return kExitCommandLineDone;
    }
    const std::string program = app.get_name();
    std::fprintf(stderr, "%s: %s (see %s%s --help)\n", program.c_str(),
                 CommandLineProblem(app, error).c_str(), program.c_str(), VerbPath(app).c_str());
    return kExitCommandLineBad;
  }
  return std::nullopt;
}

}  // namespace kzd

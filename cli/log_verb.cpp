// kzd01ctl log [--since DATE] [--csv]: the journal of settings, one line per unit set by the
// GUI, `set` or `apply`, as a table, CSV or (--json) JSON. What an installer hands a venue over
// with.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli_output.h"
#include "exit_codes.h"
#include "journal.h"
#include "unit_listing.h"
#include "verb.h"

namespace kzd::cli {

namespace {

void PrintEntriesJson(const std::vector<JournalEntry>& entries) {
  auto out = nlohmann::ordered_json::array();
  for (const JournalEntry& entry : entries) {
    // A journal line is itself a JSON object, so it is parsed back rather than rebuilt here;
    // ordered_json keeps its keys in the order written.
    out.push_back(nlohmann::ordered_json::parse(JournalLine(entry)));
  }
  PrintJson(out);
}

int RunLog(const GlobalOptions& options, const std::string& since, bool csv) {
  // Conflicting formats are refused before the journal is read or anything is printed.
  if (const int status = CheckOutputFormat(options.json, csv); status != kExitDone) {
    return status;
  }
  // Left empty without --since, which means no lower limit.
  std::optional<std::chrono::sys_seconds> from;
  if (!since.empty()) {
    from = ParseJournalTime(since);
    if (!from) {
      PrintMessage("--since \"" + since +
                   "\" is no date: give 2026-12-14, 2026-12-14T13:05 or 2026-12-14T13:05:09");
      return kExitBadInput;
    }
  }
  const Journal journal;
  std::vector<JournalEntry> entries;
  for (JournalEntry& entry : journal.ReadAll()) {
    const auto when = ParseJournalTime(entry.time);
    // Without --since every entry passes, even one whose time cannot be parsed. With it, such an
    // entry is dropped, and the limit is inclusive: given 2026-12-14T13:05:09, an entry stamped
    // with that same second stays.
    if (!from || (when && *when >= *from)) {
      entries.push_back(std::move(entry));
    }
  }
  if (options.json) {
    PrintEntriesJson(entries);
  } else if (csv) {
    std::cout << CsvRecord(JournalHeadings());
    for (const JournalEntry& entry : entries) {
      std::cout << CsvRecord(JournalCells(entry));
    }
  } else {
    std::vector<std::vector<std::string>> lines = {JournalHeadings()};
    for (const JournalEntry& entry : entries) {
      lines.push_back(JournalCells(entry));
    }
    std::cout << AlignedTable(lines);
  }
  // An empty journal is no failure: the chosen format has already been printed, as [] or headings
  // alone, and the status stays kExitDone.
  if (entries.empty()) {
    PrintMessage("no setting is recorded" + std::string(from ? " since " + since : "") + " in " +
                 (journal.Path().empty() ? std::string("the journal") : journal.Path()));
  }
  return kExitDone;
}

}  // namespace

Verb AddLogVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "log", "Print the journal of settings: one line per unit set by the GUI, set or apply");
  // The parser fills these after this function has returned, so the option bindings need storage
  // that outlives it. The returned lambda shares ownership of both, but holds options by
  // reference, so the caller must keep that object alive until the verb has run.
  auto since = std::make_shared<std::string>();
  auto csv = std::make_shared<bool>(false);
  command
      ->add_option("--since", *since,
                   "Only settings from this local date or time on: 2026-12-14 or "
                   "2026-12-14T13:05")
      ->type_name("DATE");
  command->add_flag("--csv", *csv, "Print the journal as CSV (a header row, CR LF line ends)");
  return {command, [&options, since, csv] { return RunLog(options, *since, *csv); }};
}

}  // namespace kzd::cli

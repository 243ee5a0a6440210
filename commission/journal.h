// The record of what was written: one line per unit set, by the GUI, `kzd01ctl set` or
// `kzd01ctl apply`, appended to a file in the user's state folder. An installer hands a venue
// over with it. The journal never stops a setting: when it cannot be written the caller is told
// once, and the setting goes on.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setting_outcome.h"
#include "unit_changes.h"

namespace kzd {

struct JournalEntry {
  std::string time;     // local time, "2026-12-14T13:05:09+0100"
  std::string adapter;  // the PC adapter the unit was set through
  std::string mac;
  std::string name;  // as the list showed it before the setting, escaped
  std::vector<FieldChange> changes;
  std::string outcome;  // "completed", "failed" or "interrupted"
  std::string message;  // the setting's final message, on one line
};

// The headings of the journal's columns, and an entry's texts under them: its changes as
// "Name: HALL A -> HALL B; IP Address: 10.0.0.11 -> 10.0.0.99".
const std::vector<std::string>& JournalHeadings();
std::vector<std::string> JournalCells(const JournalEntry& entry);

// One entry as a line of the journal (a JSON object, ASCII only, no line end).
std::string JournalLine(const JournalEntry& entry);
// The entry a journal line holds; nothing for a line that is not one (a torn last line).
std::optional<JournalEntry> ParseJournalLine(std::string_view line);

// The time as entries carry it, and back: also a date or a date and time without a zone,
// taken as local time ("2026-12-14", "2026-12-14T13:05"), as `log --since` takes it.
std::string JournalTime(std::chrono::system_clock::time_point when);
// Whole seconds, so that far dates (a --since of 2999) do not overflow.
std::optional<std::chrono::sys_seconds> ParseJournalTime(std::string_view text);

// One unit's entry in two steps: before its setting, the unit as the list shows it and what
// the setting is to change; after it, when and how it ended.
JournalEntry StartEntry(const DeviceListView& list, const DeviceNode& unit,
                        std::vector<FieldChange> changes);
void EndEntry(JournalEntry& entry, const UnitSettingOutcome& outcome,
              std::chrono::system_clock::time_point when);

// $XDG_STATE_HOME/kzd01/journal.jsonl, else ~/.local/state/kzd01/journal.jsonl; empty when
// neither is known.
std::string DefaultJournalPath();

// Appends entries to one journal file, making its folder when needed.
class Journal {
 public:
  explicit Journal(std::string path = DefaultJournalPath()) : path_(std::move(path)) {}

  // False when the entry could not be written whole; Problem() then says why.
  bool Append(const JournalEntry& entry);
  // Append for a setting that goes on whatever becomes of its record: the first time the
  // journal cannot be written, the line to tell the user; empty otherwise.
  std::string Record(const JournalEntry& entry);
  // Every entry in the file, oldest first; empty when there is none or no file.
  std::vector<JournalEntry> ReadAll() const;

  const std::string& Path() const { return path_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string path_;
  std::string problem_;
  bool told_ = false;
};

}  // namespace kzd

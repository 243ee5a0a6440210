/*
 * Turns one unit's setting into a line of JSON in a file, and such lines back into entries.
 * StartEntry takes what is known before the setting; EndEntry must follow before the entry is
 * written, as it adds the time without which ParseJournalLine refuses the line. Append writes
 * JournalLine's text plus a line end and ReadAll splits the file at line ends again, so an entry
 * must never span two lines. The file is opened anew for each append, and a Journal keeps just its
 * path, the last problem and whether Record has spoken.
 */
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "address_text.h"
#include "terminal_text.h"
#include "unit_report_text.h"

namespace kzd {

namespace {

// Makes every missing folder of `path`'s parent, private to the user as state folders are.
bool MakeParents(const std::string& path) {
  // The search starts at 1 so that the root's slash yields no empty name. Each slash found ends
  // one folder: /s/kzd01/journal.jsonl makes /s, then /s/kzd01, and leaves the file to open().
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // EEXIST is the usual answer for the upper folders. On any other error errno must reach Append
    // unchanged, as the message there is built from it.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace

const std::vector<std::string>& JournalHeadings() {
  static const std::vector<std::string> headings = {"Time",    "Adapter", "Unit",   "Name",
                                                    "Changes", "Outcome", "Message"};
  return headings;
}

// The order must stay that of JournalHeadings, since cells and headings are matched by position
// alone.
std::vector<std::string> JournalCells(const JournalEntry& entry) {
  std::string changes;
  for (const FieldChange& change : entry.changes) {
    if (!changes.empty()) {
      changes += "; ";
    }
    changes += change.field;
    changes += ": ";
    changes += change.before;
    changes += " -> ";
    changes += change.after;
  }
  return {entry.time, entry.adapter, entry.mac, entry.name, changes, entry.outcome, entry.message};
}

std::string JournalLine(const JournalEntry& entry) {
  auto changes = nlohmann::ordered_json::array();
  for (const FieldChange& change : entry.changes) {
    changes.push_back(
        {{"field", change.field}, {"before", change.before}, {"after", change.after}});
  }
  const nlohmann::ordered_json line = {
      {"time", entry.time},       {"adapter", entry.adapter}, {"mac", entry.mac},
      {"name", entry.name},       {"changes", changes},       {"outcome", entry.outcome},
      {"message", entry.message},
  };
  // Texts from units and adapters may hold any byte: replaced rather than refused.
  return line.dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
}

std::optional<JournalEntry> ParseJournalLine(std::string_view line) {
  // With exceptions off, broken JSON gives a discarded value, which is no object and so fails the
  // next test.
  const nlohmann::json json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    return std::nullopt;
  }
  const auto text = [&json](const char* key) {
    const auto found = json.find(key);
    return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  JournalEntry entry{text("time"), text("adapter"), text("mac"),    text("name"),
                     {},           text("outcome"), text("message")};
  if (const auto changes = json.find("changes"); changes != json.end() && changes->is_array()) {
    for (const nlohmann::json& change : *changes) {
      if (change.is_object()) {
        entry.changes.push_back(
            {change.value("field", ""), change.value("before", ""), change.value("after", "")});
      }
    }
  }
  if (entry.time.empty() || entry.mac.empty()) {
    return std::nullopt;
  }
  return entry;
}

std::string JournalTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

// The forms are tried in turn until one uses up the whole text: "2026-12-14T13:05" lacks the
// seconds the first two ask for and is taken by the third.
std::optional<std::chrono::sys_seconds> ParseJournalTime(std::string_view text) {
  for (const char* form : {"%Y-%m-%dT%H:%M:%S%z", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M",
                           "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
    std::tm parts{};
    // Lets mktime work out whether summer time holds at that date; the 0 left by the braces would
    // say it does not.
    parts.tm_isdst = -1;
    const std::string whole(text);
    const char* end = strptime(whole.c_str(), form, &parts);
    if (end == nullptr || *end != '\0') {
      continue;
    }
    const bool zoned = std::strstr(form, "%z") != nullptr;
    // timegm reads the fields as UTC; the zone's offset then moves it to the instant meant.
    const long offset = parts.tm_gmtoff;  // before timegm, which resets it
    // 13:05:09+0100 is first read as 13:05:09 UTC, then 3600 seconds are taken off, which gives
    // 12:05:09 UTC.
    const std::time_t seconds = zoned ? timegm(&parts) - offset : mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1)) {
      return std::nullopt;
    }
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
  }
  return std::nullopt;
}

JournalEntry StartEntry(const DeviceListView& list, const DeviceNode& unit,
                        std::vector<FieldChange> changes) {
  JournalEntry entry;
  // The length is bounded by the array's size, as a name that fills it may have no terminator.
  entry.adapter = TerminalTextOfUtf8(
      std::string_view(unit.pcAdapterName, strnlen(unit.pcAdapterName, sizeof unit.pcAdapterName)));
  entry.mac = MacText(unit.unitMac);
  std::wstring name = list.CellText(unit.number, kColumnName);
  // For a name of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so everything is
  // erased.
  name.erase(name.find_last_not_of(L' ') + 1);
  entry.name = TerminalText(name);
  entry.changes = std::move(changes);
  return entry;
}

void EndEntry(JournalEntry& entry, const UnitSettingOutcome& outcome,
              std::chrono::system_clock::time_point when) {
  entry.time = JournalTime(when);
  entry.outcome = outcome.interruptedAt                         ? "interrupted"
                  : outcome.result == SettingResult::kCompleted ? "completed"
                                                                : "failed";
  entry.message = MessageOnOneLine(outcome.message);
}

std::string DefaultJournalPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/kzd01/journal.jsonl";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/kzd01/journal.jsonl";
  }
  return {};
}

bool Journal::Append(const JournalEntry& entry) {
  if (path_.empty()) {
    problem_ = "no state folder (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  if (!MakeParents(path_)) {
    problem_ = "cannot make the folder of " + path_ + ": " + std::strerror(errno);
    return false;
  }
  const int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem_ = "cannot open " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // One write per line: lines of processes writing at once do not interleave.
  const std::string line = JournalLine(entry) + "\n";
  const ssize_t written = write(fd, line.data(), line.size());
  // Kept before close, which may set errno itself.
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (written != static_cast<ssize_t>(line.size()) || !closed) {
    // A short write sets no errno, so it is told as a full disk, unless close failed too and left
    // its own reason.
    problem_ = "cannot write " + path_ + ": " +
               std::strerror(written < 0 ? error : (closed ? ENOSPC : errno));
    return false;
  }
  return true;
}

std::string Journal::Record(const JournalEntry& entry) {
  // Append runs before told_ is looked at, so entries are still tried after a failure was told and
  // are kept once the cause is gone.
  if (Append(entry) || told_) {
    return {};
  }
  told_ = true;
  return "the journal of settings cannot be written (" + problem_ + "); the setting goes on";
}

std::vector<JournalEntry> Journal::ReadAll() const {
  std::vector<JournalEntry> entries;
  std::ifstream in(path_);
  std::string line;
  // A missing file leaves the stream failed, so the loop never starts and the result is empty.
  while (std::getline(in, line)) {
    if (std::optional<JournalEntry> entry = ParseJournalLine(line)) {
      entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

}  // namespace kzd

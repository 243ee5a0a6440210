// kzd01ctl set MAC [--name] [--ip] [--mask] [--location] [--target-tx] [--remote-ch]: change one
// unit's settings the way the setting dialog does, starting from the unit's current values.
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "address_text.h"
#include "ansi_text.h"
#include "cli_output.h"
#include "command_line.h"
#include "console_form_messages.h"
#include "console_progress_view.h"
#include "echo_probe.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "journal.h"
#include "phase_timing.h"
#include "set_options.h"
#include "setting_form.h"
#include "setting_sequence.h"
#include "setting_step_names.h"
#include "terminal_text.h"
#include "unit_changes.h"
#include "unit_report_text.h"
#include "unit_search.h"
#include "unit_setting.h"
#include "verb.h"

namespace kzd::cli {

namespace {

// Runs the setting sequence on the form's pending values: kExitDone after "The setting is
// completed", kExitFailed after a failure, or the interrupted status after saying where the
// sequence was stopped. With --json the outcome is printed as apply reports each unit's.
int RunSettingSequence(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                       const DeviceNode& unit, const SettingValues& values, bool json) {
  JournalEntry entry = StartEntry(list, unit, UnitChanges(list, unit, values));
  ConsoleProgressView progress;
  const UnitSettingOutcome outcome = RunUnitSetting(comm, waits, list, unit, values, progress);
  EndEntry(entry, outcome, std::chrono::system_clock::now());
  if (const std::string told = Journal().Record(entry); !told.empty()) {
    PrintMessage(told);
  }
  if (outcome.interruptedAt) {
    const std::string step = SettingStepName(*outcome.interruptedAt);
    PrintMessage("interrupted while setting " + UnitText(list, unit) + " at the step: " + step);
    if (json) {
      PrintJson(UnitOutcomeJson(list, unit, "interrupted", "at the step: " + step));
    }
    return InterruptedExitStatus();
  }
  const bool completed = outcome.result == SettingResult::kCompleted;
  if (json) {
    PrintJson(UnitOutcomeJson(list, unit, completed ? "completed" : "failed",
                              MessageOnOneLine(outcome.message)));
  }
  return completed ? kExitDone : kExitFailed;
}

int RunSet(const GlobalOptions& options, const std::string& macText, const SetOptions& set) {
  // Misspelt options are refused before the search takes its seconds.
  if (const std::optional<std::wstring> error = SetOptionsSpellingError(set)) {
    PrintMessage(Utf8FromWide(*error));
    return kExitBadInput;
  }
  PollLoop waits;
  StopOnInterrupt(waits);
  UnitLink comm;
  comm.UseDeadlineTimer(waits);
  MemoryDeviceListView list;
  const DeviceNode* unit = nullptr;
  // The quick search lists every unit too, so the checks against the others still hold.
  if (const int status = SearchAndSelect(comm, list, options, macText, unit, SearchPace::kQuick);
      status != kExitDone) {
    return status;
  }

  ConsoleFormMessages messages;
  SettingForm form(list, comm, messages);
  if (!form.Load() || !ApplySetOptions(form, set, messages)) {
    return kExitBadInput;
  }
  CommitResult commit;
  form.Commit(
      [&waits](std::uint32_t address, std::function<void(int)> answer) {
        ProbeAddress(address, waits, std::move(answer));
      },
      [&commit](const CommitResult& result) { commit = result; });
  waits.Run();
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  switch (commit.outcome) {
    case CommitOutcome::kStayOpen:
    case CommitOutcome::kCancelled:      // never: nothing cancels here
    case CommitOutcome::kCommitPending:  // never: one commit
      return kExitBadInput;
    case CommitOutcome::kAddressInUse:
      return kExitBadInput;
    case CommitOutcome::kAddressNotChecked:
      return kExitNoAdapter;
    case CommitOutcome::kRunSetting:
      break;
  }
  const SettingValues values = form.PendingValues();
  // From the commit's end (checks and probe passed) to the final message.
  PhaseTiming timing(options.timings, "setting");
  const int status = RunSettingSequence(comm, waits, list, *unit, values, options.json);
  if (status != kExitDone && status != kExitFailed) {
    return status;
  }
  timing.Stop();
  form.SettingEnded(status == kExitDone);
  return status;
}

}  // namespace

Verb AddSetVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "set", "Change a unit's name, address, mask and radio plan, as the setting dialog does");
  auto macText = std::make_shared<std::string>();
  auto set = std::make_shared<SetOptions>();
  command->add_option("mac", *macText, "The unit's MAC address, 02:00:00:01:02:03")
      ->type_name("MAC")
      ->required();
  command
      ->add_option("--name", set->name,
                   "New name: up to 16 capitals, digits, blanks, !#$&()+-=[]_@")
      ->type_name("NAME");
  command->add_option("--ip", set->ip, "New IP address (probed first: it must be free)")
      ->type_name("A.B.C.D");
  command->add_option("--mask", set->mask, "New subnet mask (contiguous)")->type_name("A.B.C.D");
  // By name only, as the plan's Location column and the completion take it.
  const std::vector<std::string> locations(std::begin(kLocationOptionNames),
                                           std::end(kLocationOptionNames));
  command
      ->add_option("--location", set->location,
                   "New location: japan, north-america, europe or china; clears the bands and "
                   "channels, so give --target-tx too")
      ->type_name("LOCATION")
      ->transform(NameOf(locations));
  command
      ->add_option("--target-tx", set->targetTx,
                   "Target TX bands of the location, e.g. WL,WH (older firmware: one band)")
      ->type_name("BAND[,BAND...]");
  command
      ->add_option("--remote-ch", set->remoteCh,
                   "default (the band's channels) or own channels, e.g. CH14,CH24")
      ->type_name("default|CHANNEL[,CHANNEL...]");
  return {command, [&options, macText, set] { return RunSet(options, *macText, *set); }};
}

}  // namespace kzd::cli

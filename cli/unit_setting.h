// The setting of one unit as the command line runs it: the unit's row selected and the link
// pointed at the unit, then the setting sequence on a real-time step timer until it ends.
// `kzd01ctl set` runs it for its one unit, `kzd01ctl apply` for each unit of a plan.
#pragma once

#include <optional>
#include <string>

#include "memory_device_list_view.h"
#include "poll_loop.h"
#include "progress_view.h"
#include "setting_sequence.h"
#include "setting_values.h"
#include "unit_link.h"

namespace kzd::cli {

struct UnitSettingOutcome {
  SettingResult result = SettingResult::kRunning;
  // The step a signal stopped the sequence at; the result is then kRunning.
  std::optional<int> interruptedAt;
  // What the message box would show at the end: "The setting is completed" or the failure.
  std::wstring message;
};

// Passes everything on and keeps the last message, which is the outcome's.
class KeepingProgressView final : public ProgressView {
 public:
  explicit KeepingProgressView(ProgressView& shown) : shown_(shown) {}
  void SetProgress(int position) override { shown_.SetProgress(position); }
  void ShowMessage(const std::wstring& text, int kind) override {
    lastMessage = text;
    shown_.ShowMessage(text, kind);
  }
  void End(int result) override {
    ended = true;
    shown_.End(result);
  }

  std::wstring lastMessage;
  bool ended = false;

 private:
  ProgressView& shown_;
};

// "00:00:5E:00:53:01 (STAGE LEFT)", the name as the list shows it, made safe for a terminal.
std::string UnitText(const DeviceListView& list, const DeviceNode& unit);

// A message box's text on one line, for reports and lists: its line breaks only wrapped it.
// Escaped as the table escapes unit text.
std::string MessageOnOneLine(const std::wstring& text);

// `progress` is shown the sequence's progress and messages. The unit's record and row are
// brought up to date as the sequence does.
UnitSettingOutcome RunUnitSetting(UnitLink& comm, PollLoop& waits, MemoryDeviceListView& list,
                                  const DeviceNode& unit, const SettingValues& values,
                                  ProgressView& progress);

}  // namespace kzd::cli

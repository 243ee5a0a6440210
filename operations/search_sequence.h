// SearchSequence: the five-pass search that finds every unit on the adapter's segment and
// fills the device list as units answer.
//
// Each pass broadcasts kCommandSearch, polls for answers ten times 10 ms apart, broadcasts
// kCommandDeviceInfo after 1 ms and polls for those answers ninety times 10 ms apart. A unit gets
// its row at its first search answer; every pass's device information refreshes columns 5 to 8
// of the units already listed. A pass whose search sends or device-information sends all fail
// still counts, so a broken socket ends the search after five passes. The host owns the comm,
// timer and views and keeps them alive while the sequence runs; it calls Start once, then
// OnTimer for every timer that fires.
#pragma once

#include <cstdint>
#include <vector>

#include "device_list_view.h"
#include "progress_view.h"
#include "step_timer.h"
#include "unit_link.h"

namespace kzd {

enum SearchStep : int {
  kSearchSendSearch = 100,
  kSearchReadSearch = 110,
  kSearchSendInfo = 200,
  kSearchReadInfo = 210,
  kSearchPassEnd = 300,
  kSearchFinish = 1000,
};

inline constexpr int kSearchStartMs = 100;
inline constexpr int kSearchStepMs = 10;
inline constexpr int kInfoStartMs = 1;
inline constexpr int kSearchFinishMs = 100;

inline constexpr int kSearchPasses = 5;
// Last value of searchTicks / infoTicks at which a pass still polls (or retries a send).
inline constexpr int kSearchTickLimit = 10;
inline constexpr int kInfoTickLimit = 90;

// How long a search takes when every timer fires on time: the start, five passes of ten search
// polls, the info send, ninety info polls, pass end and next send, then the finish.
inline constexpr int kSearchPassMs = kSearchTickLimit * kSearchStepMs + kInfoStartMs +
                                     kInfoTickLimit * kSearchStepMs + 2 * kSearchStepMs;
inline constexpr int kNominalSearchMs =
    kSearchStartMs + kSearchPasses * kSearchPassMs + kSearchFinishMs;

// How a poll reads the replies waiting for it.
enum class SearchReading {
  // Every reply already waiting. A segment with many units answers each broadcast with a
  // burst, and reading one datagram per 10 ms poll lists only the first few of them.
  kDrainWaiting,
  // One datagram per poll. Kept only to measure what draining gains.
  kOneDatagram,
};

// How long a search goes on.
enum class SearchPace {
  // Always the five passes, each with its full ninety device-information polls.
  kFivePasses,
  // Ends once a pass (the second or a later one) lists no new unit and every listed unit has
  // its device information. A pass's device-information polls end when every listed unit has
  // it, or after kQuickQuietTicks polls without any; a later pass asks it again only of the
  // units still missing it, each by its own MAC.
  kQuick,
};
inline constexpr int kQuickMinPasses = 2;
inline constexpr int kQuickQuietTicks = 10;

class SearchSequence {
 public:
  SearchSequence(UnitLink& comm, StepTimer& timer, ProgressView& progress, DeviceListView& list,
                 SearchReading reading = SearchReading::kDrainWaiting,
                 SearchPace pace = SearchPace::kFivePasses);

  // Arms the first pass.
  void Start();
  // The Cancel button: the current pass runs to its end, then the search ends as cancelled.
  void RequestCancel() { cancelRequested = true; }
  void OnTimer(int id);

  std::uint16_t passCount = 0;
  std::uint16_t searchTicks = 0;
  std::uint16_t infoTicks = 0;
  bool cancelRequested = false;

 private:
  void SendSearchStep();
  void ReadSearchStep();
  void SendInfoStep();
  void ReadInfoStep();
  void PassEndStep();

  void PollSearchReplies();
  void PollInfoReplies();
  // True when the latest poll took a datagram, so another one may be waiting behind it.
  bool PollTookDatagram() const;
  void ShowNewUnit(const DeviceNode& node);
  void ShowDeviceInfo(const DeviceNode& node);
  // Quick pace: the units listed that have no device information yet.
  bool EveryUnitInformed() const;
  // The end of a pass's device-information polls.
  void EndInfoPolls();

  UnitLink& comm_;
  StepTimer& timer_;
  ProgressView& progress_;
  DeviceListView& list_;
  SearchReading reading_;
  SearchPace pace_;
  std::uint16_t listedAtPassStart_ = 0;
  std::uint16_t lastInfoTick_ = 0;  // the info poll that last brought an answer
  std::vector<bool> informed_;      // by unit number: answered or refused device info
};

}  // namespace kzd

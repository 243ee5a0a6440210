#include "concurrent_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "address_text.h"
#include "interrupt_signal.h"
#include "setting_sequence.h"
#include "unit_channels.h"

namespace kzd::cli {

namespace {

using Clock = std::chrono::steady_clock;

class QuietProgressView final : public ProgressView {
 public:
  void SetProgress(int) override {}
  void ShowMessage(const std::wstring&, int) override {}
  void End(int) override {}
};

// One unit's step timer: its armed steps, fired by the shared loop in due order.
class LaneTimer final : public StepTimer {
 public:
  struct Due {
    Clock::time_point at;
    long long order;
  };
  explicit LaneTimer(long long& order) : order_(order) {}
  void Arm(int id, int milliseconds) override {
    armed[id] = {Clock::now() + std::chrono::milliseconds(milliseconds), order_++};
  }
  // The step due first, or end().
  std::map<int, Due>::iterator Next() {
    return std::min_element(armed.begin(), armed.end(), [](const auto& a, const auto& b) {
      return a.second.at != b.second.at ? a.second.at < b.second.at
                                        : a.second.order < b.second.order;
    });
  }

  std::map<int, Due> armed;

 private:
  long long& order_;  // shared, so that steps due at once fire in the order they were armed
};

// Everything one running unit needs; its parts refer to each other, so it never moves.
struct Running {
  Running(UnitChannels& channels, PollLoop& waits, UnitLink& comm, MemoryDeviceListView& list,
          const SettingJob& job, long long& order)
      : channel(channels.Open(job.unit->unitMac)),
        deadline(waits.AddTimer()),
        link(*channel),
        timer(order),
        keeping(quiet),
        sequence(link, timer, keeping, list, job.values) {
    link.UseDevices(comm.Devices());
    link.UseDeadlineTimer(*deadline);
    link.AddressUnit(*job.unit);
    // The sequence takes the selected row as its unit's when it starts.
    list.Select(job.unit->number);
    sequence.Start();
  }

  // Declared before the link, which cancels its wait on them as it ends.
  std::unique_ptr<UnitChannel> channel;
  std::unique_ptr<DeadlineTimer> deadline;
  UnitLink link;
  LaneTimer timer;
  QuietProgressView quiet;
  KeepingProgressView keeping;
  SettingSequence sequence;
  std::optional<int> lastStep;
};

std::wstring Widened(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

}  // namespace

std::vector<SettingJobOutcome> RunSettingJobs(DatagramPort& port, UnitLink& comm, PollLoop& waits,
                                              MemoryDeviceListView& list,
                                              const std::vector<SettingJob>& jobs, int maxJobs,
                                              const std::function<void(std::size_t)>& ended) {
  std::vector<SettingJobOutcome> outcomes(jobs.size());
  std::vector<bool> finished(jobs.size(), false);
  UnitChannels channels(port);
  waits.Watch(channels.Descriptor(), [&channels] { channels.Pump(); });
  std::map<std::size_t, std::unique_ptr<Running>> running;
  long long order = 0;

  const auto finish = [&](std::size_t index) {
    finished[index] = true;
    if (ended) {
      ended(index);
    }
  };
  // A job whose predecessor did not complete is not written: the address it would take may
  // still be held.
  const auto blocked = [&](std::size_t index) -> std::optional<std::size_t> {
    for (const std::size_t before : jobs[index].after) {
      if (finished[before] && outcomes[before].setting.result != SettingResult::kCompleted) {
        return before;
      }
    }
    return std::nullopt;
  };
  const auto ready = [&](std::size_t index) {
    return std::all_of(jobs[index].after.begin(), jobs[index].after.end(),
                       [&](std::size_t before) { return finished[before]; });
  };
  const auto startMore = [&] {
    for (std::size_t index = 0; index < jobs.size() && static_cast<int>(running.size()) < maxJobs;
         ++index) {
      if (finished[index] || running.count(index) != 0) {
        continue;
      }
      if (const std::optional<std::size_t> before = blocked(index)) {
        SettingJobOutcome& outcome = outcomes[index];
        outcome.setting.result = SettingResult::kIpFailed;  // its address step cannot be done
        outcome.setting.message =
            Widened("not written: " + MacText(jobs[*before].unit->unitMac) +
                    " did not leave the address " + DottedText(htonl(jobs[index].values.newIp)));
        finish(index);
        continue;
      }
      if (!ready(index)) {
        continue;
      }
      outcomes[index].started = true;
      running.emplace(index,
                      std::make_unique<Running>(channels, waits, comm, list, jobs[index], order));
    }
  };
  const auto collect = [&] {
    for (auto it = running.begin(); it != running.end();) {
      if (!it->second->keeping.ended) {
        ++it;
        continue;
      }
      UnitSettingOutcome& setting = outcomes[it->first].setting;
      setting.result = it->second->sequence.Outcome().result;
      setting.message = it->second->keeping.lastMessage;
      const std::size_t index = it->first;
      it = running.erase(it);
      finish(index);
    }
  };

  for (;;) {
    collect();
    if (InterruptSignal() != 0) {
      break;
    }
    startMore();
    if (running.empty()) {
      break;
    }
    // The step due first of all units.
    Running* first = nullptr;
    std::map<int, LaneTimer::Due>::iterator step;
    for (auto& [index, unit] : running) {
      const auto next = unit->timer.Next();
      if (next != unit->timer.armed.end() &&
          (first == nullptr || next->second.at < step->second.at ||
           (next->second.at == step->second.at && next->second.order < step->second.order))) {
        first = unit.get();
        step = next;
      }
    }
    if (first == nullptr && !waits.Armed()) {
      break;  // nothing can happen any more
    }
    if (first != nullptr && Clock::now() >= step->second.at) {
      // One-shot: gone before its step runs, so the step may arm it again.
      const int id = step->first;
      first->timer.armed.erase(step);
      first->lastStep = id;
      first->sequence.OnTimer(id);
      continue;
    }
    waits.RunOnce(first != nullptr ? step->second.at : Clock::time_point::max());
  }
  // After a signal, or should a sequence stop without ending: each tells the step it was at.
  for (auto& [index, unit] : running) {
    const auto next = unit->timer.Next();
    outcomes[index].setting.interruptedAt =
        unit->lastStep
            ? unit->lastStep
            : (next != unit->timer.armed.end() ? std::optional<int>(next->first) : std::nullopt);
  }
  running.clear();
  waits.Watch(-1, nullptr);
  return outcomes;
}

}  // namespace kzd::cli

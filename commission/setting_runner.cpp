#include "setting_runner.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "address_text.h"
#include "setting_sequence.h"
#include "unit_row_view.h"

namespace kzd {

namespace {

// The step timer id of the runner's own sweep.
constexpr int kSweep = 0;

// Forwards to the host's timer and keeps the step armed last: where a left setting stood.
class TrackedStepTimer final : public StepTimer {
 public:
  explicit TrackedStepTimer(std::unique_ptr<StepTimer> inner) : inner_(std::move(inner)) {}
  void Arm(int id, int milliseconds) override {
    armed = id;
    inner_->Arm(id, milliseconds);
  }

  std::optional<int> armed;

 private:
  std::unique_ptr<StepTimer> inner_;
};

// Shows no message; passes the progress on and tells the runner that the sequence has ended.
class EndingView final : public ProgressView {
 public:
  EndingView(std::function<void(int)> progress, std::function<void()> ended)
      : progress_(std::move(progress)), ended_(std::move(ended)) {}
  void SetProgress(int position) override { progress_(position); }
  void ShowMessage(const std::wstring&, int) override {}
  void End(int) override { ended_(); }

 private:
  std::function<void(int)> progress_;
  std::function<void()> ended_;
};

// A unit's reply deadline that holds its reply and its expiry back once the run is to stop, so
// the unit's sequence does not move on: it stays at the step it was at.
class HeldDeadline final : public DeadlineTimer {
 public:
  HeldDeadline(std::unique_ptr<DeadlineTimer> inner, std::function<bool()> held)
      : inner_(std::move(inner)), held_(std::move(held)) {}
  void Arm(long microseconds, int descriptor, std::function<void()> readable,
           std::function<void()> expired) override {
    inner_->Arm(microseconds, descriptor, Held(std::move(readable)), Held(std::move(expired)));
  }
  void Cancel() override { inner_->Cancel(); }

 private:
  std::function<void()> Held(std::function<void()> call) {
    if (!call) {
      return call;
    }
    return [this, call = std::move(call)] {
      if (!held_()) {
        call();
      }
    };
  }

  std::unique_ptr<DeadlineTimer> inner_;
  std::function<bool()> held_;
};

std::wstring Widened(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

}  // namespace

// Everything one running unit needs; its parts refer to each other, so it never moves.
struct SettingRunner::Running {
  Running(SettingRunner& runner, std::size_t index, const SettingJob& job)
      : channel(runner.channels_.Open(job.unit->unitMac)),
        deadline(std::make_unique<HeldDeadline>(runner.host_.NewDeadline(),
                                                [&runner] { return runner.HoldForStop(); })),
        link(*channel),
        timer(runner.host_.NewStepTimer([&runner, index](int id) { runner.OnStep(index, id); })),
        ending(
            [&runner, index](int position) {
              // The sequence's later address read-backs run past 100, which its dialog shows
              // as a full bar.
              if (runner.onProgress_) {
                runner.onProgress_(index, std::clamp(position, 0, 100));
              }
            },
            [&runner] { runner.sweep_->Arm(kSweep, 0); }),
        keeping(ending),
        unitRow(runner.list_, job.unit->number),
        sequence(link, timer, keeping, unitRow, job.values) {
    link.UseDevices(runner.comm_.Devices());
    link.UseDeadlineTimer(*deadline);
    link.AddressUnit(*job.unit);
    sequence.Start();
  }

  // Declared before the link, which cancels its wait on them as it ends.
  std::unique_ptr<UnitChannel> channel;
  std::unique_ptr<DeadlineTimer> deadline;
  UnitLink link;
  TrackedStepTimer timer;
  EndingView ending;
  KeepingProgressView keeping;
  // The sequence takes its unit's row as the selected one.
  UnitRowView unitRow;
  SettingSequence sequence;
  std::optional<int> lastStep;
};

SettingRunner::SettingRunner(SettingHost& host, DatagramPort& port, UnitLink& comm,
                             DeviceListView& list, std::vector<SettingJob> jobs, int maxJobs,
                             int rounds, std::function<bool()> stop)
    : host_(host),
      channels_(port),
      comm_(comm),
      list_(list),
      jobs_(std::move(jobs)),
      maxJobs_(std::max(maxJobs, 1)),
      rounds_(std::max(rounds, 1)),
      outcomes_(jobs_.size()),
      ended_(jobs_.size(), false),
      stop_(std::move(stop)),
      // Ends are handled from the host's loop, never inside the callbacks of the unit whose
      // parts they destroy.
      sweep_(host.NewStepTimer([this](int) { Sweep(); })) {
  host_.WatchPort(channels_.Descriptor(), [this] { channels_.Pump(); });
}

SettingRunner::~SettingRunner() {
  running_.clear();
  host_.WatchPort(-1, nullptr);
}

void SettingRunner::Start(std::function<void(std::size_t)> ended, std::function<void()> finished) {
  if (started_) {
    return;
  }
  started_ = true;
  onEnded_ = std::move(ended);
  onFinished_ = std::move(finished);
  Sweep();
}

void SettingRunner::StopStarting() {
  stopping_ = true;
  sweep_->Arm(kSweep, 0);
}

void SettingRunner::Abandon() {
  stopping_ = true;
  // Those whose sequence has ended already are not left: they keep how they ended. Nothing
  // is told of them, as of no job here: an owner may abandon the run while it goes away.
  onEnded_ = nullptr;
  TakeEnded();
  for (auto& [index, unit] : running_) {
    outcomes_[index].setting.interruptedAt = unit->lastStep ? unit->lastStep : unit->timer.armed;
  }
  running_.clear();
  if (!finished_) {
    finished_ = true;
    if (onFinished_) {
      onFinished_();
    }
  }
}

void SettingRunner::CheckStop() {
  if (!finished_ && HoldForStop()) {
    Abandon();
  }
}

bool SettingRunner::HoldForStop() {
  if (!stopAsked_ && stop_ && stop_()) {
    stopAsked_ = true;
    // Abandoned from the host's loop, not inside the callback of a unit it destroys.
    sweep_->Arm(kSweep, 0);
  }
  return stopAsked_;
}

void SettingRunner::OnStep(std::size_t index, int id) {
  if (HoldForStop()) {
    return;
  }
  const auto found = running_.find(index);
  if (found == running_.end()) {
    return;
  }
  found->second->lastStep = id;
  found->second->sequence.OnTimer(id);
}

void SettingRunner::TakeEnded() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (!it->second->keeping.ended) {
      ++it;
      continue;
    }
    SettingJobOutcome& outcome = outcomes_[it->first];
    outcome.setting.result = it->second->sequence.Outcome().result;
    outcome.setting.message = it->second->keeping.lastMessage;
    const std::size_t index = it->first;
    it = running_.erase(it);
    // A failed one runs again, unless the run is stopping; it has not ended meanwhile, so
    // the units that wait for it go on waiting.
    if (outcome.setting.result == SettingResult::kCompleted || outcome.rounds >= rounds_ ||
        stopping_) {
      EndJob(index);
    }
  }
}

void SettingRunner::Sweep() {
  if (finished_) {
    return;
  }
  if (HoldForStop()) {
    Abandon();
    return;
  }
  TakeEnded();
  if (!stopping_) {
    StartMore();
  }
  // The ends just told may have made `stop` say so.
  if (HoldForStop()) {
    Abandon();
    return;
  }
  if (running_.empty()) {
    // Stopped, or nothing can start any more: what is left ends without being written.
    // Unstopped, what is left waits for units that wait for it in turn (a swap or ring of
    // addresses), and says so; all are told before any ends.
    std::vector<std::size_t> left;
    for (std::size_t index = 0; index < jobs_.size(); ++index) {
      if (!ended_[index]) {
        left.push_back(index);
      }
    }
    for (const std::size_t index : left) {
      const auto waited = std::find_if(jobs_[index].after.begin(), jobs_[index].after.end(),
                                       [this](std::size_t before) { return !ended_[before]; });
      if (!stopping_ && waited != jobs_[index].after.end()) {
        outcomes_[index].setting.result = SettingResult::kIpFailed;
        outcomes_[index].setting.message = Widened(
            "not written: " + MacText(jobs_[*waited].unit->unitMac) + " never left the address " +
            DottedText(htonl(jobs_[index].values.newIp)) + " (a swap or ring of addresses)");
      }
    }
    for (const std::size_t index : left) {
      EndJob(index);
    }
    finished_ = true;
    if (onFinished_) {
      onFinished_();
    }
  }
}

void SettingRunner::StartMore() {
  for (std::size_t index = 0; index < jobs_.size() && static_cast<int>(running_.size()) < maxJobs_;
       ++index) {
    if (ended_[index] || running_.count(index) != 0) {
      continue;
    }
    if (const SettingJob* before = BlockedBy(index)) {
      // Its address step cannot be done: the holder still has the address.
      SettingJobOutcome& outcome = outcomes_[index];
      outcome.setting.result = SettingResult::kIpFailed;
      outcome.setting.message =
          Widened("not written: " + MacText(before->unit->unitMac) + " did not leave the address " +
                  DottedText(htonl(jobs_[index].values.newIp)));
      EndJob(index);
      continue;
    }
    if (!Ready(index)) {
      continue;
    }
    if (HoldForStop()) {
      return;
    }
    outcomes_[index].started = true;
    ++outcomes_[index].rounds;
    running_.emplace(index, std::make_unique<Running>(*this, index, jobs_[index]));
  }
}

void SettingRunner::EndJob(std::size_t index) {
  ended_[index] = true;
  if (onEnded_) {
    onEnded_(index);
  }
}

const SettingJob* SettingRunner::BlockedBy(std::size_t index) const {
  for (const std::size_t before : jobs_[index].after) {
    if (ended_[before] && outcomes_[before].setting.result != SettingResult::kCompleted) {
      return &jobs_[before];
    }
  }
  return nullptr;
}

bool SettingRunner::Ready(std::size_t index) const {
  return std::all_of(jobs_[index].after.begin(), jobs_[index].after.end(),
                     [this](std::size_t before) { return ended_[before]; });
}

}  // namespace kzd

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

std::wstring Widened(const std::string& ascii) {
  return {ascii.begin(), ascii.end()};
}

}  // namespace

// Everything one running unit needs; its parts refer to each other, so it never moves.
struct SettingRunner::Running {
  Running(SettingRunner& runner, std::size_t index, const SettingJob& job)
      : channel(runner.channels_.Open(job.unit->unitMac)),
        deadline(runner.host_.NewDeadline()),
        link(*channel),
        timer(runner.host_.NewStepTimer([&runner, index](int id) { runner.OnStep(index, id); })),
        ending(
            [&runner, index](int position) {
              if (runner.onProgress_) {
                runner.onProgress_(index, position);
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
                             int rounds)
    : host_(host),
      channels_(port),
      comm_(comm),
      list_(list),
      jobs_(std::move(jobs)),
      maxJobs_(std::max(maxJobs, 1)),
      rounds_(std::max(rounds, 1)),
      outcomes_(jobs_.size()),
      ended_(jobs_.size(), false),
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

void SettingRunner::OnStep(std::size_t index, int id) {
  const auto found = running_.find(index);
  if (found == running_.end()) {
    return;
  }
  found->second->lastStep = id;
  found->second->sequence.OnTimer(id);
}

void SettingRunner::Sweep() {
  if (finished_) {
    return;
  }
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
  if (!stopping_) {
    StartMore();
  }
  if (running_.empty()) {
    // Stopped, or nothing can start any more: what is left ends without being written.
    for (std::size_t index = 0; index < jobs_.size(); ++index) {
      if (!ended_[index]) {
        EndJob(index);
      }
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

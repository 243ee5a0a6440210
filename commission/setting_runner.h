// The settings of many units side by side on the one PC socket.
//
// Each unit gets its own channel of the socket, its own link with its own reply deadline and
// its own setting sequence with its own step timer: the same steps, retries, waits and
// read-backs as a single setting, and the same final message. One unit's failure leaves the
// others running. A unit that takes over the address of another is set only once that one has
// completed, and not at all when it has not. Nothing here blocks: the host's loop fires the
// timers and reads the socket, and the runner tells each unit's end and the run's end through
// its continuations. kzd01ctl's host is its poll loop, the GUI's its event loop. A stop
// predicate, when given, is asked before every step, reply and start: once it says stop, no
// unit takes another step, nothing more starts and the run ends as Abandon ends it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "datagram_port.h"
#include "deadline_timer.h"
#include "device_list_view.h"
#include "setting_outcome.h"
#include "setting_values.h"
#include "step_timer.h"
#include "unit_channels.h"
#include "unit_link.h"

namespace kzd {

struct SettingJob {
  const DeviceNode* unit = nullptr;  // a record of the link's device list
  SettingValues values;
  // Jobs (indexes) that must complete before this one starts: the units whose address this
  // one takes over. When one of them does not complete, this one is not written at all.
  std::vector<std::size_t> after;
};

struct SettingJobOutcome {
  bool started = false;        // false: stopped first, or a job it waited for did not complete
  int rounds = 0;              // how often the setting ran
  UnitSettingOutcome setting;  // of the last round
};

// What the runner needs of the loop it runs on.
class SettingHost {
 public:
  virtual ~SettingHost() = default;
  // A step timer for one unit's sequence: `fire` gets the id of each step as it falls due.
  virtual std::unique_ptr<StepTimer> NewStepTimer(std::function<void(int id)> fire) = 0;
  // A reply deadline for one unit's link.
  virtual std::unique_ptr<DeadlineTimer> NewDeadline() = 0;
  // Calls `readable` whenever `descriptor` has input, until watched again with -1.
  virtual void WatchPort(int descriptor, std::function<void()> readable) = 0;
};

class SettingRunner {
 public:
  // Sets the units over `port` (the socket comm's search used); their records are comm's, and
  // `list` (rows as the search left them) is brought up to date as each sequence does. At most
  // `maxJobs` run at once. A setting that fails runs again, as a whole, up to `rounds` times in
  // all: settings write the same values, so setting a unit again is safe, and on a lossy
  // segment most failures are replies lost on the way. `stop` (kzd01ctl's: a caught SIGINT
  // or SIGTERM) is taken to stay true once it has said so. Everything given must outlive the
  // runner.
  SettingRunner(SettingHost& host, DatagramPort& port, UnitLink& comm, DeviceListView& list,
                std::vector<SettingJob> jobs, int maxJobs, int rounds = 1,
                std::function<bool()> stop = nullptr);
  ~SettingRunner();
  SettingRunner(const SettingRunner&) = delete;
  SettingRunner& operator=(const SettingRunner&) = delete;

  // Starts what can start. `ended` is told each job's index as it ends, also of a job that
  // is not written; `finished` once every job has ended or been left. Either may be called
  // before Start returns; neither may destroy the runner.
  void Start(std::function<void(std::size_t job)> ended, std::function<void()> finished);
  // Before Start: told each running job's progress (0 to 100) as its sequence shows it.
  void OnProgress(std::function<void(std::size_t job, int position)> progress) {
    onProgress_ = std::move(progress);
  }
  // No further job starts; those running run to their end. The rest end not started.
  void StopStarting();
  // Leaves the running jobs where they are, each telling the step it was at, and starts no
  // other: the run has finished when this returns. No job's end is told from here on.
  void Abandon();
  // Asks `stop` now and abandons the run when it says so, for a host whose loop wakes for the
  // stop itself (kzd01ctl's, on a caught signal): the units are left at the step they were at
  // rather than at their next one.
  void CheckStop();

  bool Finished() const { return finished_; }
  const std::vector<SettingJobOutcome>& Outcomes() const { return outcomes_; }

 private:
  struct Running;

  // Takes the ended units out, starts what can start and, once nothing runs, ends the run.
  void Sweep();
  // Takes the units whose sequence has ended out and ends their jobs (or keeps a failed one
  // for another round).
  void TakeEnded();
  void StartMore();
  void OnStep(std::size_t index, int id);
  void EndJob(std::size_t index);
  // A job that waits for one that did not complete: that job, else none.
  const SettingJob* BlockedBy(std::size_t index) const;
  bool Ready(std::size_t index) const;
  // True once `stop` has said so; then the host's loop is asked to sweep, which abandons.
  bool HoldForStop();

  SettingHost& host_;
  UnitChannels channels_;
  UnitLink& comm_;
  DeviceListView& list_;
  std::function<void(std::size_t, int)> onProgress_;
  std::vector<SettingJob> jobs_;
  int maxJobs_;
  int rounds_;
  std::vector<SettingJobOutcome> outcomes_;
  std::vector<bool> ended_;
  std::map<std::size_t, std::unique_ptr<Running>> running_;
  std::function<void(std::size_t)> onEnded_;
  std::function<void()> onFinished_;
  std::function<bool()> stop_;
  bool stopAsked_ = false;
  std::unique_ptr<StepTimer> sweep_;
  bool started_ = false;
  bool stopping_ = false;
  bool finished_ = false;
};

}  // namespace kzd

#include "reasons_check.h"

#include <QMetaObject>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "progress_view.h"
#include "show_msg_box.h"
#include "system_host_facts.h"

namespace kzd {

ReasonsCheck::ReasonsCheck(UnitLink& comm, HostAdapter& host, ReasonsLinks links, QWidget& window)
    : comm_(comm), host_(host), links_(std::move(links)), window_(window) {
  if (!links_.reopenPort) {
    links_.reopenPort = [this] { return comm_.ReopenSocket(); };
  }
}

ReasonsCheck::~ReasonsCheck() {
  if (worker_.joinable()) {
    // Only when the main window goes while checks run: a stop ends them within a step.
    stop_ = true;
    worker_.join();
  }
}

bool ReasonsCheck::Start(std::function<void(const ReasonsResult&)> done) {
  if (Running()) {
    return false;
  }
  std::vector<PcSide> adapters;
  std::string adapterProblem;
  (void)ChecklistAdapters(host_, adapters, adapterProblem);
  done_ = std::move(done);
  abandoned_ = false;
  stop_ = false;
  comm_.OwnSocket().Close();
  worker_ = std::thread(
      [this, adapters = std::move(adapters), adapterProblem = std::move(adapterProblem)] {
        SystemHostFacts system;
        HostFacts& facts = links_.facts != nullptr ? *links_.facts : system;
        auto checklist = std::make_shared<Checklist>(
            RunChecklist(adapters, adapterProblem, facts, [this] { return stop_.load(); }));
        // Delivered through this object's queue: if it goes first (it joins this thread before),
        // the call goes with it.
        QMetaObject::invokeMethod(
            this, [this, checklist] { Ended(std::move(*checklist)); }, Qt::QueuedConnection);
      });
  return true;
}

void ReasonsCheck::Abandon() {
  if (Running()) {
    abandoned_ = true;
    stop_ = true;
  }
}

void ReasonsCheck::WhenIdle(std::function<void()> then) {
  if (!Running()) {
    then();
    return;
  }
  whenIdle_ = std::move(then);
}

void ReasonsCheck::Ended(Checklist checklist) {
  // The thread has handed over its last result and only returns now.
  worker_.join();
  const ReasonsResult result{std::move(checklist), links_.reopenPort()};
  const std::function<void(const ReasonsResult&)> done = std::move(done_);
  const std::function<void()> then = std::move(whenIdle_);
  done_ = nullptr;
  whenIdle_ = nullptr;
  if (done) {
    done(result);
  }
  if (!result.portReopened && abandoned_ && window_.isVisible()) {
    ShowMsgBox(kPortNotReopenedMessage, &window_, kMsgWarning);
  }
  if (then) {
    then();
  }
}

}  // namespace kzd

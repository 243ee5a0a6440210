#include "simulated_timeline.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kzd::test {

namespace {

// Far above any real descriptor, so one of the simulation is never taken for an open file.
constexpr int kFirstDescriptor = 1 << 24;
// A watcher that leaves its input unread would be served for ever.
constexpr int kMaxServedInARow = 100000;

}  // namespace

SimulatedTimeline::Handle SimulatedTimeline::At(long long atUs, std::function<void()> call) {
  const Handle event = next_++;
  events_[event] = {std::max(atUs, now_), std::move(call)};
  return event;
}

int SimulatedTimeline::NewDescriptor(std::function<bool()> hasInput) {
  const int descriptor = kFirstDescriptor + nextDescriptor_++;
  descriptors_[descriptor] = std::move(hasInput);
  return descriptor;
}

SimulatedTimeline::Handle SimulatedTimeline::Watch(int descriptor, std::function<void()> readable) {
  const Handle watch = next_++;
  watches_[watch] = {descriptor, std::move(readable)};
  return watch;
}

std::map<SimulatedTimeline::Handle, SimulatedTimeline::Event>::iterator
SimulatedTimeline::Earliest() {
  // Handles grow with scheduling, so the first of equal times is the one scheduled first.
  return std::min_element(events_.begin(), events_.end(), [](const auto& a, const auto& b) {
    return a.second.at != b.second.at ? a.second.at < b.second.at : a.first < b.first;
  });
}

void SimulatedTimeline::FireDue() {
  const auto earliest = Earliest();
  if (earliest == events_.end() || earliest->second.at > now_) {
    return;
  }
  // Gone before it runs, so the call may schedule again.
  const std::function<void()> call = std::move(earliest->second.call);
  events_.erase(earliest);
  call();
}

void SimulatedTimeline::ServeInput() {
  for (int served = 0;; ++served) {
    if (served == kMaxServedInARow) {
      std::fprintf(stderr, "a watcher keeps its descriptor readable without reading it\n");
      std::abort();
    }
    const auto ready = std::find_if(watches_.begin(), watches_.end(), [this](const auto& w) {
      return HasInput(w.second.descriptor);
    });
    if (ready == watches_.end()) {
      return;
    }
    // A copy: the call may end or replace the watch.
    const std::function<void()> readable = ready->second.readable;
    readable();
  }
}

void SimulatedTimeline::ServeEachOnce() {
  std::vector<Handle> ready;
  for (const auto& [watch, watching] : watches_) {
    if (HasInput(watching.descriptor)) {
      ready.push_back(watch);
    }
  }
  for (const Handle watch : ready) {
    // An earlier call may have ended it; a copy, as the call may end or replace the watch.
    const auto found = watches_.find(watch);
    if (found != watches_.end()) {
      const std::function<void()> readable = found->second.readable;
      readable();
    }
  }
}

bool SimulatedTimeline::AnyInput() const {
  return std::any_of(watches_.begin(), watches_.end(),
                     [this](const auto& w) { return HasInput(w.second.descriptor); });
}

bool SimulatedTimeline::HasInput(int descriptor) const {
  if (descriptor >= kFirstDescriptor) {
    const auto found = descriptors_.find(descriptor);
    return found != descriptors_.end() && found->second();
  }
  pollfd entry{descriptor, POLLIN, 0};
  return descriptor >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

bool SimulatedTimeline::Step() {
  const auto earliest = Earliest();
  const bool inputLeft = tie == Tie::kOnePassEach && AnyInput();
  if (earliest == events_.end() && wakes_.empty() && !inputLeft) {
    return false;
  }
  if (!inputLeft) {
    long long next = earliest != events_.end() ? earliest->second.at : *wakes_.begin();
    if (!wakes_.empty()) {
      next = std::min(next, *wakes_.begin());
    }
    now_ = std::max(now_, next);
  }
  wakes_.erase(wakes_.begin(), wakes_.upper_bound(now_));
  switch (tie) {
    case Tie::kInputFirst:
      ServeInput();
      FireDue();
      break;
    case Tie::kTimersFirst:
      FireDue();
      ServeInput();
      break;
    case Tie::kOnePassEach:
      ServeEachOnce();
      FireDue();
      break;
  }
  return true;
}

int SimulatedTimeline::Run(int maxSteps) {
  int steps = 0;
  while (steps < maxSteps && Step()) {
    ++steps;
  }
  return steps;
}

bool SimulatedTimeline::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (!Step()) {
      return false;
    }
  }
  return true;
}

void SimulatedTimeline::RunTo(long long atUs) {
  for (;;) {
    const auto earliest = Earliest();
    const bool eventDue = earliest != events_.end() && earliest->second.at <= atUs;
    const bool wakeDue = !wakes_.empty() && *wakes_.begin() <= atUs;
    if (!eventDue && !wakeDue) {
      break;
    }
    Step();
  }
  now_ = std::max(now_, atUs);
}

}  // namespace kzd::test

// A PC's facts for the doctor's checklist as a GUI test sets them, read on the thread the
// checks run on. Unless a test says otherwise the PC is healthy: root, a raw ICMP socket, no
// firewall rules, the port free, and one unit answering every live pass.
//
// A hold keeps the next live pass waiting until the test releases it, so the test can act
// while the checks run. A held pass ends early when the checks are stopped, as a real pass
// does within a search step, unless the test makes it deaf to the stop: then it stands for a
// step that takes its time to end (nft still running).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host_facts.h"

namespace kzd::test {

class FakeHostFacts final : public HostFacts {
 public:
  FakeHostFacts() {
    firewall.ruleset = nlohmann::json::parse(R"({"nftables": []})");
    counts.accepted = 1;
    counts.units = 1;
  }

  std::vector<UdpSocketEntry> UdpSockets() override { return sockets; }
  std::string SocketHolders(unsigned long inode) override {
    const auto found = holders.find(inode);
    return found == holders.end() ? std::string() : found->second;
  }
  ProbeFacts ProbePermissions() override { return probe; }
  std::optional<EchoSocketKind> OpenEchoSocket() override { return echoSocket; }
  FirewallRules ReadFirewall() override { return firewall; }
  bool LivePass(const PcSide&, const std::function<bool()>& stop, LivePassCounts& passCounts,
                std::string& problem) override {
    std::unique_lock lock(mutex_);
    ++passes_;
    if (holding_) {
      keeping_ = true;
      changed_.notify_all();
      while (holding_ && (deafToStop_ || !stop())) {
        changed_.wait_for(lock, std::chrono::milliseconds(2));
      }
      keeping_ = false;
      stopped_ += stop() ? 1 : 0;
    }
    passCounts = counts;
    problem = passProblem;
    return passProblem.empty();
  }

  // The next live pass waits until Release (or a stop, unless deafToStop).
  void Hold(bool deafToStop = false) {
    const std::lock_guard lock(mutex_);
    holding_ = true;
    deafToStop_ = deafToStop;
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // A live pass is kept waiting now.
  bool Keeping() const {
    const std::lock_guard lock(mutex_);
    return keeping_;
  }
  // Live passes begun.
  int Passes() const {
    const std::lock_guard lock(mutex_);
    return passes_;
  }
  // Held passes that ended with the checks stopped.
  int Stopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }

  // What the checks find; set while no checks run.
  std::vector<UdpSocketEntry> sockets;
  std::map<unsigned long, std::string> holders;
  ProbeFacts probe{0,  {0},  PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01-setting-tool", false,
                   "", false};
  std::optional<EchoSocketKind> echoSocket = EchoSocketKind::kRaw;
  FirewallRules firewall;
  LivePassCounts counts;
  std::string passProblem;  // a pass that cannot run says why

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool deafToStop_ = false;
  bool keeping_ = false;
  int passes_ = 0;
  int stopped_ = 0;
};

}  // namespace kzd::test

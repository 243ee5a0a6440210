// The link's waits as plain calls, for tests that drive readers, waits and option operations
// one call at a time. Without a deadline timer the link ends a wait that finds nothing waiting
// at once, so every continuation has run before the call returns. Over a real socket the link
// waits on a poll loop instead, which the call runs until the continuation has run. A call
// whose continuation has not run by then is a fault of the test set-up and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device_list_view.h"
#include "option_operations.h"
#include "poll_loop.h"
#include "unit_link.h"

namespace kzd::test {

// Runs `start` with a continuation and returns what the continuation received, running
// `loop` (when given) while the wait goes on.
template <typename Result, typename Start>
Result Await(Start&& start, PollLoop* loop = nullptr) {
  std::optional<Result> result;
  start([&result](Result value) { result = std::move(value); });
  while (!result && loop != nullptr && loop->Armed()) {
    loop->RunOnce(PollLoop::Clock::time_point::max());
  }
  if (!result) {
    std::fprintf(stderr, "a wait did not end at once: the link has a deadline timer\n");
    std::abort();
  }
  return *result;
}

// UnitLink with each waiting reader also as a plain call that returns its result.
class SyncLink : public UnitLink {
 public:
  using UnitLink::ReadCustomChReply;
  using UnitLink::ReadCustomChWriteReply;
  using UnitLink::ReadEepromTestReply;
  using UnitLink::ReadFlashRomTestReply;
  using UnitLink::ReadIpAddressReply;
  using UnitLink::ReadIpAddressWriteReply;
  using UnitLink::ReadNameWriteReply;
  using UnitLink::ReadPowerSourceReply;
  using UnitLink::ReadRemoteBandReply;
  using UnitLink::ReadRemoteBandWriteReply;
  using UnitLink::ReadRemoteTargetReply;
  using UnitLink::ReadRemoteTargetWriteReply;
  using UnitLink::ReadRmModuleTestReply;
  using UnitLink::ReadSubnetMaskWriteReply;
  using UnitLink::UnitLink;
  using UnitLink::WaitReply;

  // Waits really wait, on the socket's descriptor, as they do in the tool.
  void WaitOnSocket() { UseDeadlineTimer(loop_); }

  int WaitReply(long waitUs, std::uint8_t command) {
    return Await<int>([&](WaitDone done) { UnitLink::WaitReply(waitUs, command, done); }, &loop_);
  }
  bool ReadNameWriteReply() { return Check(&UnitLink::ReadNameWriteReply); }
  bool ReadSubnetMaskWriteReply() { return Check(&UnitLink::ReadSubnetMaskWriteReply); }
  bool ReadIpAddressWriteReply() { return Check(&UnitLink::ReadIpAddressWriteReply); }
  bool ReadRemoteBandWriteReply() { return Check(&UnitLink::ReadRemoteBandWriteReply); }
  bool ReadIpAddressReply(std::uint32_t expected) {
    return Await<bool>([&](CheckDone done) { UnitLink::ReadIpAddressReply(expected, done); },
                       &loop_);
  }
  bool ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh) {
    return Await<bool>(
        [&](CheckDone done) { UnitLink::ReadRemoteBandReply(bandCode, remoteCh, done); }, &loop_);
  }
  bool ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh) {
    return Await<bool>(
        [&](CheckDone done) {
          UnitLink::ReadRemoteTargetReply(location, targetTx, remoteCh, done);
        },
        &loop_);
  }
  int ReadEepromTestReply() { return Code(&UnitLink::ReadEepromTestReply); }
  int ReadFlashRomTestReply() { return Code(&UnitLink::ReadFlashRomTestReply); }
  int ReadRmModuleTestReply() { return Code(&UnitLink::ReadRmModuleTestReply); }
  int ReadPowerSourceReply() { return Code(&UnitLink::ReadPowerSourceReply); }
  int ReadCustomChWriteReply() { return Code(&UnitLink::ReadCustomChWriteReply); }
  int ReadRemoteTargetWriteReply() { return Code(&UnitLink::ReadRemoteTargetWriteReply); }
  int ReadCustomChReply() { return Code(&UnitLink::ReadCustomChReply); }

 private:
  bool Check(void (UnitLink::*read)(CheckDone)) {
    return Await<bool>([&](CheckDone done) { (this->*read)(done); }, &loop_);
  }
  int Code(void (UnitLink::*read)(WaitDone)) {
    return Await<int>([&](WaitDone done) { (this->*read)(done); }, &loop_);
  }

  PollLoop loop_;
};

// The option operations as plain calls.
inline bool IsUnitReachableNow(UnitLink& comm, const DeviceNode& unit) {
  return Await<bool>([&](CheckDone done) { IsUnitReachable(comm, unit, done); });
}
inline void BlinkPowerLedNow(UnitLink& comm, const DeviceListView& list) {
  Await<bool>([&](CheckDone done) { BlinkPowerLed(comm, list, [done] { done(true); }); });
}
inline std::wstring RunSelfCheckNow(UnitLink& comm, const DeviceListView& list) {
  return Await<std::wstring>(
      [&](std::function<void(const std::wstring&)> done) { RunSelfCheck(comm, list, done); });
}

}  // namespace kzd::test

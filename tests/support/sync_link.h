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
#include "kzd_comm.h"
#include "option_operations.h"
#include "poll_loop.h"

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

// CKZDComm with each waiting reader also as a plain call that returns its result.
class SyncLink : public CKZDComm {
 public:
  using CKZDComm::CKZDComm;
  using CKZDComm::ReadCustomChReply;
  using CKZDComm::ReadCustomChWriteReply;
  using CKZDComm::ReadEepromTestReply;
  using CKZDComm::ReadFlashRomTestReply;
  using CKZDComm::ReadIpAddressReply;
  using CKZDComm::ReadIpAddressWriteReply;
  using CKZDComm::ReadNameWriteReply;
  using CKZDComm::ReadPowerSourceReply;
  using CKZDComm::ReadRemoteBandReply;
  using CKZDComm::ReadRemoteBandWriteReply;
  using CKZDComm::ReadRemoteTargetReply;
  using CKZDComm::ReadRemoteTargetWriteReply;
  using CKZDComm::ReadRmModuleTestReply;
  using CKZDComm::ReadSubnetMaskWriteReply;
  using CKZDComm::WaitReply;

  // Waits really wait, on the socket's descriptor, as they do in the tool.
  void WaitOnSocket() { UseDeadlineTimer(loop_); }

  int WaitReply(long waitUs, std::uint8_t command) {
    return Await<int>([&](WaitDone done) { CKZDComm::WaitReply(waitUs, command, done); }, &loop_);
  }
  bool ReadNameWriteReply() { return Check(&CKZDComm::ReadNameWriteReply); }
  bool ReadSubnetMaskWriteReply() { return Check(&CKZDComm::ReadSubnetMaskWriteReply); }
  bool ReadIpAddressWriteReply() { return Check(&CKZDComm::ReadIpAddressWriteReply); }
  bool ReadRemoteBandWriteReply() { return Check(&CKZDComm::ReadRemoteBandWriteReply); }
  bool ReadIpAddressReply(std::uint32_t expected) {
    return Await<bool>([&](CheckDone done) { CKZDComm::ReadIpAddressReply(expected, done); },
                       &loop_);
  }
  bool ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh) {
    return Await<bool>(
        [&](CheckDone done) { CKZDComm::ReadRemoteBandReply(bandCode, remoteCh, done); }, &loop_);
  }
  bool ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx, std::uint8_t remoteCh) {
    return Await<bool>(
        [&](CheckDone done) {
          CKZDComm::ReadRemoteTargetReply(location, targetTx, remoteCh, done);
        },
        &loop_);
  }
  int ReadEepromTestReply() { return Code(&CKZDComm::ReadEepromTestReply); }
  int ReadFlashRomTestReply() { return Code(&CKZDComm::ReadFlashRomTestReply); }
  int ReadRmModuleTestReply() { return Code(&CKZDComm::ReadRmModuleTestReply); }
  int ReadPowerSourceReply() { return Code(&CKZDComm::ReadPowerSourceReply); }
  int ReadCustomChWriteReply() { return Code(&CKZDComm::ReadCustomChWriteReply); }
  int ReadRemoteTargetWriteReply() { return Code(&CKZDComm::ReadRemoteTargetWriteReply); }
  int ReadCustomChReply() { return Code(&CKZDComm::ReadCustomChReply); }

 private:
  bool Check(void (CKZDComm::*read)(CheckDone)) {
    return Await<bool>([&](CheckDone done) { (this->*read)(done); }, &loop_);
  }
  int Code(void (CKZDComm::*read)(WaitDone)) {
    return Await<int>([&](WaitDone done) { (this->*read)(done); }, &loop_);
  }

  PollLoop loop_;
};

// The option operations as plain calls.
inline bool IsUnitReachableNow(CKZDComm& comm, const DeviceNode& unit) {
  return Await<bool>([&](CheckDone done) { IsUnitReachable(comm, unit, done); });
}
inline void BlinkPowerLedNow(CKZDComm& comm, const CDeviceListView& list) {
  Await<bool>([&](CheckDone done) { BlinkPowerLed(comm, list, [done] { done(true); }); });
}
inline std::wstring RunSelfCheckNow(CKZDComm& comm, const CDeviceListView& list) {
  return Await<std::wstring>(
      [&](std::function<void(const std::wstring&)> done) { RunSelfCheck(comm, list, done); });
}

}  // namespace kzd::test

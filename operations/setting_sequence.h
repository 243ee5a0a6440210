// SettingSequence: writes the setting form's values into one unit, verifies what can be read
// back, brings the unit's record and list row up to date and tells the operator the outcome.
//
// The writes go in a fixed order: subnet mask, name, the Remote setting in the form the unit's
// firmware takes, the Custom flag, and last the IP address, which is read back in up to five
// attempts one second apart. Every request is broadcast and addressed by the unit's MAC, so
// the unit still hears them after its address changed. The host points comm at the unit
// from the unit's record (UnitLink::AddressUnit), calls Start once and then
// OnTimer for every timer that fires; the sequence always ends with kEndOk, after success and
// failure alike, and Outcome() then tells which. Replies are awaited on the link's deadline
// timer: a step that reads one arms the next step when the reply wait has ended.
#pragma once

#include <string>

#include "device_list_view.h"
#include "progress_view.h"
#include "setting_values.h"
#include "step_timer.h"
#include "unit_link.h"

namespace kzd {

// Step ids; each is the id of the one-shot timer that runs it.
enum SettingStep : int {
  kStepMaskWrite = 1000,
  kStepMaskAck = 1100,
  kStepNameWrite = 2000,
  kStepNameAck = 2100,
  kStepBandWrite = 3000,
  kStepBandAck = 3100,
  kStepBandRead = 4000,
  kStepBandVerify = 4100,
  kStepCustomWrite = 4200,
  kStepCustomAck = 4201,
  kStepCustomRead = 4300,
  kStepCustomVerify = 4301,
  kStepIpWrite = 5000,
  kStepIpAck = 5100,
  kStepIpSettle1 = 5200,
  kStepIpSettle2 = 5300,
  kStepIpReadBack = 5400,
  kStepTargetWrite = 6200,
  kStepTargetAck = 6201,
  kStepTargetRead = 6300,
  kStepTargetVerify = 6301,
  kStepDone = 9000,
  kStepFailed = 9999,
};

inline constexpr int kStepMs = 10;
// Pause before a request is sent again after its reply failed.
inline constexpr int kRetryAfterReplyMs = 500;
// The IP address settles for two seconds, then is read back once a second.
inline constexpr int kIpStepMs = 1000;
inline constexpr int kDoneMs = 50;
inline constexpr int kFailedMs = 1;

// Three failures in a counter's group are retried; the fourth ends the sequence.
inline constexpr int kMaxRetries = 3;
inline constexpr int kMaxIpReadTries = 5;
// A unit that acknowledges each Custom flag write but keeps reporting another value gets the
// flag rewritten this many times; the next mismatch ends the sequence.
inline constexpr int kMaxCustomRewrites = 3;

inline constexpr const wchar_t* kSettingDoneMessage = L"The setting is completed";
inline constexpr const wchar_t* kMaskFailedMessage =
    L"The setting is failed.\nSubnetmask setting error";
inline constexpr const wchar_t* kNameFailedMessage =
    L"The setting is failed.\nKZD Name setting error";
inline constexpr const wchar_t* kRemoteFailedMessage =
    L"The setting is failed.\nRemote setting error";
inline constexpr const wchar_t* kIpFailedMessage =
    L"The setting is failed.\nIP Address setting error";

// How a setting ended: completed, or the group whose step failed.
enum class SettingResult {
  kRunning,
  kCompleted,
  kMaskFailed,
  kNameFailed,
  kRemoteFailed,  // a Remote or Custom flag step, after its group's fourth failure
  kIpFailed,
};

struct SettingOutcome {
  SettingResult result = SettingResult::kRunning;
  int failedStep = 0;  // the step that failed last; 0 unless a failure
};

// The message the operator is shown for an outcome.
const wchar_t* SettingMessage(SettingResult result);

class SettingSequence {
 public:
  // `values` must stay unchanged while the sequence runs.
  SettingSequence(UnitLink& comm, StepTimer& timer, ProgressView& progress, DeviceListView& list,
                  const SettingValues& values);

  // Takes the list's selected row as the unit's row and arms the first step.
  void Start();
  void OnTimer(int id);
  const SettingOutcome& Outcome() const { return outcome_; }

  int ipReadTries = 0;
  int unitRow = 0;
  int remoteWriteTries = 0;
  int remoteReadTries = 0;
  int customTries = 0;
  // Custom flag writes made because the read-back reported another value.
  int customRewrites = 0;

 private:
  using Handler = void (SettingSequence::*)();
  struct Step {
    int id;
    Handler run;
  };
  static const Step kSteps[];

  void Arm(int step, int ms) { timer_.Arm(step, ms); }
  // Arms `next` when `passed`, otherwise fails with `failure`.
  void ArmOrFail(bool passed, int next, SettingResult failure);
  void Fail(SettingResult failure);
  // A failure in a retried group: the fourth in the counter's group ends the sequence.
  void Retry(int& counter, int step, int ms, SettingResult failure);

  // One handler per step, in step order.
  void WriteMask();
  void AckMask();
  void WriteName();
  void AckName();
  void WriteBand();
  void AckBand();
  void ReadBand();
  void VerifyBand();
  void WriteCustomFlag();
  void AckCustomFlag();
  void ReadCustomFlag();
  void VerifyCustomFlag();
  void WriteIp();
  void AckIp();
  void SettleIp1();
  void SettleIp2();
  void ReadBackIp();
  void WriteTarget();
  void AckTarget();
  void ReadTarget();
  void VerifyTarget();
  void End();

  void ChooseRemotePath();
  void Finish();
  DeviceNode* Record() const;

  UnitLink& comm_;
  StepTimer& timer_;
  ProgressView& progress_;
  DeviceListView& list_;
  const SettingValues& values_;
  SettingOutcome outcome_;
  int step_ = 0;  // the step running or last run
};

// The Target TX cell text after a setting, built from the form's flags according to the
// location text the row will show.
std::wstring TargetTxTextAfterSetting(const std::wstring& locationText, std::uint8_t targetTx,
                                      bool newFirmware);

}  // namespace kzd

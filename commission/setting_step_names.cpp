/*
 * Maps a step id of the setting sequence to a short phrase through one switch that keeps no state.
 * Ids that share a phrase, such as a read and its verify, cannot be told apart from the result, so
 * the text suits a message but not a decision.
 */
#include "setting_step_names.h"

#include "setting_sequence.h"

namespace kzd {

std::string SettingStepName(int step) {
  switch (step) {
    case kStepMaskWrite:
    case kStepMaskAck:
      return "Subnetmask write";
    case kStepNameWrite:
    case kStepNameAck:
      return "KZD Name write";
    case kStepBandWrite:
    case kStepBandAck:
      return "Remote write";
    case kStepBandRead:
    case kStepBandVerify:
      return "Remote read-back";
    case kStepTargetWrite:
    case kStepTargetAck:
      return "Target TX write";
    case kStepTargetRead:
    case kStepTargetVerify:
      return "Target TX read-back";
    case kStepCustomWrite:
    case kStepCustomAck:
      return "Custom CH write";
    case kStepCustomRead:
    case kStepCustomVerify:
      return "Custom CH read-back";
    case kStepIpWrite:
    case kStepIpAck:
      return "IP Address write";
    case kStepIpSettle1:
    case kStepIpSettle2:
      return "IP Address settle";
    case kStepIpReadBack:
      return "IP Address read-back";
    case kStepDone:
      return "completion";
    case kStepFailed:
      return "failure";
    default:
      // An id without a case still yields a text that names it: 99 gives "step 99".
      return "step " + std::to_string(step);
  }
}

}  // namespace kzd

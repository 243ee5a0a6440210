/*
 * Decides what one unit does with a parsed request: whether it is addressed, which answer it
 * gives, how its state changes and which faults spoil the reply. Handle runs these steps in order,
 * and HandlerOf maps the command to the handler that fills an Answer. A handler checks the request
 * before it changes state_, so a refused request leaves the settings alone. Faults of refusal and
 * silence act before or inside the handlers, while loss, decoys, delay and bad checksums act on
 * the finished answer.
 */
#include "sim_unit.h"

#include <algorithm>

namespace kzd::sim {

namespace {

// Receiver of the decoy frames that a unit with foreignFramesFirst sends ahead of its reply.
constexpr Mac kOtherPcMac = {0x02, 0x00, 0x5E, 0x00, 0x53, 0x01};

// The first byte is the highest: C0 A8 00 65 gives 0xC0A80065, or 192.168.0.101. It reads four
// bytes unchecked, so callers test the length first in the same condition.
std::uint32_t ReadAddress(const std::vector<std::uint8_t>& data) {
  return (static_cast<std::uint32_t>(data[0]) << 24) | (static_cast<std::uint32_t>(data[1]) << 16) |
         (static_cast<std::uint32_t>(data[2]) << 8) | data[3];
}

// The reverse of ReadAddress; each cast keeps only the low eight bits of the shifted value.
void AppendAddress(std::vector<std::uint8_t>& data, std::uint32_t address) {
  data.push_back(static_cast<std::uint8_t>(address >> 24));
  data.push_back(static_cast<std::uint8_t>(address >> 16));
  data.push_back(static_cast<std::uint8_t>(address >> 8));
  data.push_back(static_cast<std::uint8_t>(address));
}

// A unit keeps only masks the tool can give it: contiguous, prefix 1 to 31.
bool IsUsableMask(std::uint32_t mask) {
  const std::uint32_t inverted = ~mask;
  return mask != 0 && inverted != 0 && (inverted & (inverted + 1)) == 0;
}

// An address a unit could live at: not 0/8, loopback, multicast, reserved or broadcast.
bool IsUsableAddress(std::uint32_t ip) {
  // Judges the first octet alone; 224 and up covers multicast, the reserved range and broadcast in
  // one comparison.
  const std::uint32_t first = ip >> 24;
  return first != 0 && first != 127 && first < 224;
}

// Returns true because a refusal is still a reply; false from a handler means silence.
bool Refuse(std::uint8_t code, std::uint8_t& kind, std::vector<std::uint8_t>& data) {
  kind = kKindRefused;
  data = {code};
  return true;
}

// Leaves the kind alone, as an Answer starts out as accepted.
bool Acknowledge(std::vector<std::uint8_t>& data) {
  data = {kReplyOk};
  return true;
}

}  // namespace

// Each unit has its own generator, so which replies it loses depends on its seed and its own
// requests, not on other units' traffic.
SimUnit::SimUnit(UnitState state, UnitFaults faults, std::uint32_t seed)
    : state_(std::move(state)), faults_(faults), random_(seed) {}

// A request to the every-unit address with another command is not for this unit, so one broadcast
// cannot rewrite the settings of a whole segment.
bool SimUnit::IsForMe(const Request& request) const {
  if (request.receiver == state_.mac) {
    return true;
  }
  // Only the two discovery commands are answered by every unit.
  return request.receiver == kEveryUnitMac &&
         (request.command == kCommandSearch || request.command == kCommandDeviceInfo);
}

SimOutcome SimUnit::Handle(const Request& request) {
  SimOutcome outcome;
  if (!IsForMe(request)) {
    return outcome;
  }
  outcome.addressed = true;
  // Counted before anything is decided, so refused, ignored and lost requests show in the counts
  // too.
  ++state_.requestCounts[request.command];

  Answer answer;
  // Kinds other than write, unknown ones included, are looked up among the refused reads. A match
  // skips the handler, so the state stays as it was.
  const auto& refused = request.kind == kKindWrite ? faults_.refuseWrites : faults_.refuseReads;
  if (refused.contains(request.command)) {
    answer.kind = kKindRefused;
    answer.data = {kRefuseUnsupported};
  } else if (!AnswerRequest(request, answer)) {
    return outcome;
  }
  // Copied before the reply faults below, so a unit whose reply is lost still reports that its
  // address changed.
  outcome.addressChanged = answer.addressChanged;
  const std::uint8_t kind = answer.kind;
  const std::vector<std::uint8_t>& data = answer.data;
  // A non-empty faultCommands limits the reply faults to the commands it lists; others are
  // answered at once with a single intact frame. Faults that refuse or ignore a request are not
  // limited by it.
  if (!faults_.faultCommands.empty() && !faults_.faultCommands.contains(request.command)) {
    outcome.replies.push_back(
        {EncodeFrame(state_.mac, request.sender, kind, request.command, data), 0});
    return outcome;
  }
  // A lost reply: the unit acted, the PC never hears of it.
  if (faults_.dropShare > 0.0 &&
      std::uniform_real_distribution<double>(0.0, 1.0)(random_) < faults_.dropShare) {
    return outcome;
  }
  // Decoys come from this unit with the same command and data but another receiver, and are marked
  // accepted even when the real answer refuses. A lost reply takes its decoys with it, as the drop
  // returns earlier.
  for (int i = 0; i < faults_.foreignFramesFirst; ++i) {
    Mac other = kOtherPcMac;
    // Keeps a decoy from reaching the requester as a real reply should its MAC be the decoy's: the
    // last byte then turns from 0x01 into 0x03.
    if (other == request.sender) {
      other[kMacSize - 1] ^= 0x02;
    }
    outcome.replies.push_back({EncodeFrame(state_.mac, other, kKindAccepted, request.command, data),
                               faults_.replyDelayMs});
  }
  std::vector<std::uint8_t> frame =
      EncodeFrame(state_.mac, request.sender, kind, request.command, data);
  // The checksum ends the frame, so flipping one bit of the last byte spoils the sum and leaves
  // header and data intact.
  if (faults_.corruptChecksum) {
    frame.back() ^= 0x01;
  }
  outcome.replies.push_back({std::move(frame), faults_.replyDelayMs});
  return outcome;
}

// A new command needs a case here besides its handler; without one it is refused as unsupported.
// The three self tests share a handler, which tells them apart by the command.
SimUnit::CommandHandler SimUnit::HandlerOf(std::uint8_t command) {
  switch (command) {
    case kCommandSearch:
      return &SimUnit::AnswerSearch;
    case kCommandName:
      return &SimUnit::AnswerName;
    case kCommandSubnetMask:
      return &SimUnit::AnswerSubnetMask;
    case kCommandIpAddress:
      return &SimUnit::AnswerIpAddress;
    case kCommandEepromTest:
    case kCommandFlashRomTest:
    case kCommandRmModuleTest:
      return &SimUnit::AnswerSelfTest;
    case kCommandPowerSource:
      return &SimUnit::AnswerPowerSource;
    case kCommandLedBlink:
      return &SimUnit::AnswerLedBlink;
    case kCommandDeviceInfo:
      return &SimUnit::AnswerDeviceInfo;
    case kCommandRemoteBand:
      return &SimUnit::AnswerRemoteBand;
    case kCommandCustomCh:
      return &SimUnit::AnswerCustomCh;
    case kCommandRemoteTarget:
      return &SimUnit::AnswerRemoteTarget;
    default:
      return nullptr;
  }
}

bool SimUnit::AnswerRequest(const Request& request, Answer& answer) {
  const CommandHandler handler = HandlerOf(request.command);
  if (handler == nullptr) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  return (this->*handler)(request, answer);
}

bool SimUnit::AnswerSearch(const Request& request, Answer& answer) {
  if (request.kind != kKindRead) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  // The name comes first, then address and mask with four bytes each.
  answer.data.assign(state_.name.begin(), state_.name.end());
  AppendAddress(answer.data, state_.ip);
  AppendAddress(answer.data, state_.mask);
  return true;
}

bool SimUnit::AnswerName(const Request& request, Answer& answer) {
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  // The length must match exactly, so a shorter name has to arrive already padded. The bytes are
  // stored as they come.
  if (request.data.size() != kNameSize) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  std::copy_n(request.data.begin(), kNameSize, state_.name.begin());
  return Acknowledge(answer.data);
}

bool SimUnit::AnswerSubnetMask(const Request& request, Answer& answer) {
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  // Checked before the value, so a unit with this fault stays silent for a bad mask as well as a
  // good one.
  if (faults_.ignoreMaskWrite) {
    return false;
  }
  if (request.data.size() != 4 || !IsUsableMask(ReadAddress(request.data))) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  // Compared before the new value is stored. Writing the mask the unit already has is acknowledged
  // but reports no change, so the interface is left alone.
  answer.addressChanged = state_.mask != ReadAddress(request.data);
  state_.mask = ReadAddress(request.data);
  return Acknowledge(answer.data);
}

// Reads are answered before the ignoreIpWrite test, so a tool can still see that the address did
// not change.
bool SimUnit::AnswerIpAddress(const Request& request, Answer& answer) {
  if (request.kind == kKindRead) {
    AppendAddress(answer.data, state_.ip);
    return true;
  }
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  if (faults_.ignoreIpWrite) {
    return false;
  }
  if (request.data.size() != 4 || !IsUsableAddress(ReadAddress(request.data))) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  answer.addressChanged = state_.ip != ReadAddress(request.data);
  state_.ip = ReadAddress(request.data);
  return Acknowledge(answer.data);
}

// Changes no state. Only the command named in the fault fails, and its configured code takes the
// place of the usual refusal codes.
bool SimUnit::AnswerSelfTest(const Request& request, Answer& answer) {
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  if (faults_.failSelfTest && faults_.failSelfTest->command == request.command) {
    return Refuse(faults_.failSelfTest->code, answer.kind, answer.data);
  }
  return Acknowledge(answer.data);
}

bool SimUnit::AnswerPowerSource(const Request& request, Answer& answer) {
  if (request.kind != kKindRead) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  answer.data = {state_.powerSource};
  return true;
}

// Only counts the request, so the state dump can show that it arrived; data bytes sent along are
// not looked at.
bool SimUnit::AnswerLedBlink(const Request& request, Answer& answer) {
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  ++state_.ledBlinks;
  return Acknowledge(answer.data);
}

bool SimUnit::AnswerDeviceInfo(const Request& request, Answer& answer) {
  if (request.kind != kKindRead || faults_.refuseDeviceInfo) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  std::vector<std::uint8_t>& data = answer.data;
  // Zero-filled first, so bytes that no field below covers are sent as 0. The offsets and the
  // version's length must stay within kDeviceInfoLength.
  data.assign(kDeviceInfoLength, 0);
  data[kInfoBandCode] = state_.bandCode;
  data[kInfoRemoteCh] = state_.remoteCh;
  std::copy(state_.version.begin(), state_.version.end(), data.begin() + kInfoVersion);
  data[kInfoCustomCh] = state_.customCh;
  data[kInfoLocation] = state_.location;
  data[kInfoTargetTx] = state_.targetTx;
  return true;
}

bool SimUnit::AnswerRemoteBand(const Request& request, Answer& answer) {
  if (request.kind == kKindRead) {
    answer.data = {state_.bandCode, state_.remoteCh};
    return true;
  }
  if (request.kind != kKindWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  // Only the length is checked; both bytes are stored whatever their value.
  if (request.data.size() != 2) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  state_.bandCode = request.data[0];
  state_.remoteCh = request.data[1];
  return Acknowledge(answer.data);
}

bool SimUnit::AnswerCustomCh(const Request& request, Answer& answer) {
  if (request.kind == kKindRead) {
    answer.data = {state_.customCh};
    return true;
  }
  // With refuseCustomChWrite set, a write is refused as unsupported whatever its length, while
  // reads above still work.
  if (request.kind != kKindWrite || faults_.refuseCustomChWrite) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  if (request.data.size() != 1) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  state_.customCh = request.data[0];
  return Acknowledge(answer.data);
}

bool SimUnit::AnswerRemoteTarget(const Request& request, Answer& answer) {
  const bool read = request.kind == kKindRead;
  // Older firmware carries its radio setting as a band code and does not know this command.
  if (!IsNewFirmware(state_.version) || (!read && request.kind != kKindWrite)) {
    return Refuse(kRefuseUnsupported, answer.kind, answer.data);
  }
  if (read) {
    // Three settings, then five filler bytes, eight in all. A write takes its settings from the
    // same first three positions, so both orders must change together.
    answer.data = {state_.location, state_.targetTx, state_.remoteCh, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return true;
  }
  if (request.data.size() != kRemoteTargetLength) {
    return Refuse(kRefuseBadValue, answer.kind, answer.data);
  }
  state_.location = request.data[0];
  state_.targetTx = request.data[1];
  // The same field that AnswerRemoteBand writes, so a change made through either command shows in
  // both and in the device info.
  state_.remoteCh = request.data[2];
  return Acknowledge(answer.data);
}

}  // namespace kzd::sim

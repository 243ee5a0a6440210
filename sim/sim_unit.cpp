#include "sim_unit.h"

#include <algorithm>

namespace kzd::sim {

namespace {

// Receiver of the decoy frames that a unit with foreignFramesFirst sends ahead of its reply.
constexpr Mac kOtherPcMac = {0x02, 0x00, 0x5E, 0x00, 0x53, 0x01};

std::uint32_t ReadAddress(const std::vector<std::uint8_t>& data) {
  return (static_cast<std::uint32_t>(data[0]) << 24) | (static_cast<std::uint32_t>(data[1]) << 16) |
         (static_cast<std::uint32_t>(data[2]) << 8) | data[3];
}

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
  const std::uint32_t first = ip >> 24;
  return first != 0 && first != 127 && first < 224;
}

}  // namespace

CSimUnit::CSimUnit(UnitState state, UnitFaults faults, std::uint32_t seed)
    : state_(std::move(state)), faults_(faults), random_(seed) {}

bool CSimUnit::IsForMe(const Request& request) const {
  if (request.receiver == state_.mac) {
    return true;
  }
  // Only the two discovery commands are answered by every unit.
  return request.receiver == kEveryUnitMac &&
         (request.command == CMD_SEARCH || request.command == CMD_DEVICE_INFO);
}

SimOutcome CSimUnit::Handle(const Request& request) {
  SimOutcome outcome;
  if (!IsForMe(request)) {
    return outcome;
  }
  outcome.addressed = true;
  ++state_.requestCounts[request.command];

  std::uint8_t kind = kKindAccepted;
  std::vector<std::uint8_t> data;
  const auto& refused = request.kind == kKindWrite ? faults_.refuseWrites : faults_.refuseReads;
  if (refused.contains(request.command)) {
    kind = kKindRefused;
    data = {kRefuseUnsupported};
  } else if (!Answer(request, kind, data, outcome.addressChanged)) {
    return outcome;
  }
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
  for (int i = 0; i < faults_.foreignFramesFirst; ++i) {
    Mac other = kOtherPcMac;
    if (other == request.sender) {
      other[kMacSize - 1] ^= 0x02;
    }
    outcome.replies.push_back({EncodeFrame(state_.mac, other, kKindAccepted, request.command, data),
                               faults_.replyDelayMs});
  }
  std::vector<std::uint8_t> frame =
      EncodeFrame(state_.mac, request.sender, kind, request.command, data);
  if (faults_.corruptChecksum) {
    frame.back() ^= 0x01;
  }
  outcome.replies.push_back({std::move(frame), faults_.replyDelayMs});
  return outcome;
}

bool CSimUnit::Answer(const Request& request, std::uint8_t& kind, std::vector<std::uint8_t>& data,
                      bool& addressChanged) {
  const auto refuse = [&](std::uint8_t code) {
    kind = kKindRefused;
    data = {code};
    return true;
  };
  const auto acknowledge = [&] {
    data = {kReplyOk};
    return true;
  };
  const bool read = request.kind == kKindRead;
  const bool write = request.kind == kKindWrite;
  const std::size_t n = request.data.size();

  switch (request.command) {
    case CMD_SEARCH:
      if (!read) {
        return refuse(kRefuseUnsupported);
      }
      data.assign(state_.name.begin(), state_.name.end());
      AppendAddress(data, state_.ip);
      AppendAddress(data, state_.mask);
      return true;

    case CMD_NAME:
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      if (n != kNameSize) {
        return refuse(kRefuseBadValue);
      }
      std::copy_n(request.data.begin(), kNameSize, state_.name.begin());
      return acknowledge();

    case CMD_SUBNET_MASK:
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      if (faults_.ignoreMaskWrite) {
        return false;
      }
      if (n != 4 || !IsUsableMask(ReadAddress(request.data))) {
        return refuse(kRefuseBadValue);
      }
      addressChanged = state_.mask != ReadAddress(request.data);
      state_.mask = ReadAddress(request.data);
      return acknowledge();

    case CMD_IP_ADDRESS:
      if (read) {
        AppendAddress(data, state_.ip);
        return true;
      }
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      if (faults_.ignoreIpWrite) {
        return false;
      }
      if (n != 4 || !IsUsableAddress(ReadAddress(request.data))) {
        return refuse(kRefuseBadValue);
      }
      addressChanged = state_.ip != ReadAddress(request.data);
      state_.ip = ReadAddress(request.data);
      return acknowledge();

    case CMD_TEST_EEPROM:
    case CMD_TEST_FLASHROM:
    case CMD_TEST_RM_MODULE:
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      if (faults_.failSelfTest && faults_.failSelfTest->command == request.command) {
        return refuse(faults_.failSelfTest->code);
      }
      return acknowledge();

    case CMD_POWER_SOURCE:
      if (!read) {
        return refuse(kRefuseUnsupported);
      }
      data = {state_.powerSource};
      return true;

    case CMD_LED_BLINK:
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      ++state_.ledBlinks;
      return acknowledge();

    case CMD_DEVICE_INFO:
      if (!read || faults_.refuseDeviceInfo) {
        return refuse(kRefuseUnsupported);
      }
      data.assign(kDeviceInfoLength, 0);
      data[kInfoBandCode] = state_.bandCode;
      data[kInfoRemoteCh] = state_.remoteCh;
      std::copy(state_.version.begin(), state_.version.end(), data.begin() + kInfoVersion);
      data[kInfoCustomCh] = state_.customCh;
      data[kInfoLocation] = state_.location;
      data[kInfoTargetTx] = state_.targetTx;
      return true;

    case CMD_REMOTE_BAND:
      if (read) {
        data = {state_.bandCode, state_.remoteCh};
        return true;
      }
      if (!write) {
        return refuse(kRefuseUnsupported);
      }
      if (n != 2) {
        return refuse(kRefuseBadValue);
      }
      state_.bandCode = request.data[0];
      state_.remoteCh = request.data[1];
      return acknowledge();

    case CMD_CUSTOM_CH:
      if (read) {
        data = {state_.customCh};
        return true;
      }
      if (!write || faults_.refuseCustomChWrite) {
        return refuse(kRefuseUnsupported);
      }
      if (n != 1) {
        return refuse(kRefuseBadValue);
      }
      state_.customCh = request.data[0];
      return acknowledge();

    case CMD_REMOTE_TARGET:
      // Older firmware carries its radio setting as a band code and does not know this command.
      if (!IsNewFirmware(state_.version) || (!read && !write)) {
        return refuse(kRefuseUnsupported);
      }
      if (read) {
        data = {state_.location, state_.targetTx, state_.remoteCh, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        return true;
      }
      if (n != kRemoteTargetLength) {
        return refuse(kRefuseBadValue);
      }
      state_.location = request.data[0];
      state_.targetTx = request.data[1];
      state_.remoteCh = request.data[2];
      return acknowledge();

    default:
      return refuse(kRefuseUnsupported);
  }
}

}  // namespace kzd::sim

#include "setting_sequence.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "ansi_text.h"
#include "value_names.h"

namespace kzd {

namespace {

// An octet as typed, read as a decimal number; the form has already checked its range.
std::uint8_t OctetValue(const std::wstring& text) {
  return static_cast<std::uint8_t>(std::wcstol(text.c_str(), nullptr, 10));
}

std::wstring DottedOctets(const std::array<std::wstring, 4>& octets) {
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%d.%d.%d.%d", OctetValue(octets[0]), OctetValue(octets[1]),
                OctetValue(octets[2]), OctetValue(octets[3]));
  return text;
}

// The name as the unit stores it: the first 16 bytes of its Windows-1252 form, zero-filled
// when the text is shorter.
void NameBytes(const std::wstring& name, std::uint8_t (&bytes)[kNameSize]) {
  const std::string ansi = AnsiFromWide(name);
  std::fill(std::begin(bytes), std::end(bytes), 0);
  std::memcpy(bytes, ansi.data(), std::min(ansi.size(), kNameSize));
}

std::uint8_t LocationCodeOf(const std::wstring& locationText) {
  for (std::uint8_t code = kLocationJapan; code <= kLocationChina; ++code) {
    if (LocationName(code) == locationText) {
      return code;
    }
  }
  return 0;
}

}  // namespace

std::wstring TargetTxTextAfterSetting(const std::wstring& locationText, std::uint8_t targetTx,
                                      bool newFirmware) {
  const std::uint8_t location = LocationCodeOf(locationText);
  if (location == 0) {
    return {};
  }
  if (location == kLocationJapan && !newFirmware) {
    // Older firmware holds one band: the flags are read as one value, not as a set.
    for (unsigned int bit = 0; bit < 5; ++bit) {
      if (targetTx == (1u << bit)) {
        return TargetTxBandName(kLocationJapan, bit);
      }
    }
    return {};
  }
  return TargetTxList(targetTx, location);
}

CSettingSequence::CSettingSequence(CKZDComm& comm, CStepTimer& timer, CProgressView& progress,
                                   CDeviceListView& list, const SettingValues& values)
    : comm_(comm), timer_(timer), progress_(progress), list_(list), values_(values) {}

void CSettingSequence::Start() {
  unitRow = list_.SelectedRow();
  Arm(kStepMaskWrite, kStepMs);
}

DeviceNode* CSettingSequence::Record() const {
  // Without a selected unit there is no record; the writes still go to comm's target.
  if (unitRow < 0) {
    return nullptr;
  }
  return comm_.deviceList.NodeByNumber(static_cast<std::uint16_t>(unitRow));
}

void CSettingSequence::Fail(const wchar_t* message) {
  progress_.ShowMessage(message, kMsgFailure);
  Arm(kStepFailed, kFailedMs);
}

void CSettingSequence::Retry(int& counter, int step, int ms) {
  if (counter >= kMaxRetries) {
    ++counter;
    Fail(kRemoteFailedMessage);
    return;
  }
  ++counter;
  Arm(step, ms);
}

void CSettingSequence::OnTimer(int id) {
  const auto& v = values_;
  switch (id) {
    case kStepMaskWrite:
      comm_.SendSubnetMaskWrite(v.newMask) ? Arm(kStepMaskAck, kStepMs) : Fail(kMaskFailedMessage);
      break;
    case kStepMaskAck:
      comm_.ReadSubnetMaskWriteReply() ? Arm(kStepNameWrite, kStepMs) : Fail(kMaskFailedMessage);
      break;
    case kStepNameWrite:
      WriteName();
      break;
    case kStepNameAck:
      comm_.ReadNameWriteReply() ? ChooseRemotePath() : Fail(kNameFailedMessage);
      break;
    case kStepBandWrite:
      comm_.SendRemoteBandWrite(v.bandCode, v.remoteCh)
          ? Arm(kStepBandAck, kStepMs)
          : Retry(remoteWriteTries, kStepBandWrite, kStepMs);
      break;
    case kStepBandAck:
      if (comm_.ReadRemoteBandWriteReply()) {
        remoteReadTries = 0;
        Arm(kStepBandRead, kStepMs);
      } else {
        Retry(remoteWriteTries, kStepBandWrite, kRetryAfterReplyMs);
      }
      break;
    case kStepBandRead:
      comm_.SendRemoteBandRead() ? Arm(kStepBandVerify, kStepMs)
                                 : Retry(remoteReadTries, kStepBandRead, kStepMs);
      break;
    case kStepBandVerify:
      comm_.ReadRemoteBandReply(v.bandCode, v.remoteCh)
          ? Arm(kStepCustomWrite, kStepMs)
          : Retry(remoteReadTries, kStepBandRead, kRetryAfterReplyMs);
      break;
    case kStepCustomWrite:
      comm_.SendCustomChWrite(v.customCh) ? Arm(kStepCustomAck, kStepMs)
                                          : Retry(customTries, kStepCustomWrite, kStepMs);
      break;
    case kStepCustomAck:
      AckCustomFlag();
      break;
    case kStepCustomRead:
      comm_.SendCustomChRead() ? Arm(kStepCustomVerify, kStepMs)
                               : Retry(customTries, kStepCustomRead, kStepMs);
      break;
    case kStepCustomVerify:
      VerifyCustomFlag();
      break;
    case kStepTargetWrite:
      comm_.SendRemoteTargetWrite(v.location, v.targetTx, v.remoteCh)
          ? Arm(kStepTargetAck, kStepMs)
          : Retry(remoteWriteTries, kStepTargetWrite, kStepMs);
      break;
    case kStepTargetAck:
      if (comm_.ReadRemoteTargetWriteReply() == 1) {
        remoteReadTries = 0;
        Arm(kStepTargetRead, kStepMs);
      } else {
        Retry(remoteWriteTries, kStepTargetWrite, kRetryAfterReplyMs);
      }
      break;
    case kStepTargetRead:
      comm_.SendRemoteTargetRead() ? Arm(kStepTargetVerify, kStepMs)
                                   : Retry(remoteReadTries, kStepTargetRead, kStepMs);
      break;
    case kStepTargetVerify:
      // The newer firmware reads the Custom flag first and writes it only when it differs.
      comm_.ReadRemoteTargetReply(v.location, v.targetTx, v.remoteCh)
          ? Arm(kStepCustomRead, kStepMs)
          : Retry(remoteReadTries, kStepTargetRead, kRetryAfterReplyMs);
      break;
    case kStepIpWrite:
      comm_.SendIpAddressWrite(v.newIp) ? Arm(kStepIpAck, kStepMs) : Fail(kIpFailedMessage);
      break;
    case kStepIpAck:
      comm_.ReadIpAddressWriteReply() ? Arm(kStepIpSettle1, kStepMs) : Fail(kIpFailedMessage);
      break;
    case kStepIpSettle1:
      progress_.SetProgress(15);
      Arm(kStepIpSettle2, kIpStepMs);
      break;
    case kStepIpSettle2:
      progress_.SetProgress(30);
      Arm(kStepIpReadBack, kIpStepMs);
      break;
    case kStepIpReadBack:
      ReadBackIp();
      break;
    case kStepDone:
    case kStepFailed:
      progress_.End(kEndOk);
      break;
    default:
      break;
  }
}

void CSettingSequence::WriteName() {
  std::uint8_t name[kNameSize];
  NameBytes(values_.newName, name);
  comm_.SendNameWrite(name) ? Arm(kStepNameAck, kStepMs) : Fail(kNameFailedMessage);
}

void CSettingSequence::ChooseRemotePath() {
  // A unit that refused its device information takes no Remote or Custom flag request.
  if (list_.CellText(values_.selectedItem, kColumnTargetTx) == kUnknownText) {
    remoteWriteTries = 0;
    Arm(kStepIpWrite, kStepMs);
    return;
  }
  const DeviceNode* record = Record();
  if (record != nullptr && record->newFirmware) {
    Arm(kStepTargetWrite, kStepMs);
  } else {
    Arm(kStepBandWrite, kStepMs);
  }
}

void CSettingSequence::AckCustomFlag() {
  const int result = comm_.ReadCustomChWriteReply();
  if (result == 1) {
    customTries = 0;
    Arm(kStepCustomRead, kStepMs);
  } else if (result == kResultRefused) {
    // A unit without the Custom flag refuses it; that is no failure.
    Arm(kStepIpWrite, kStepMs);
  } else {
    Retry(customTries, kStepCustomWrite, kRetryAfterReplyMs);
  }
}

void CSettingSequence::VerifyCustomFlag() {
  const int result = comm_.WaitReply(kReplyWaitUs, CMD_CUSTOM_CH);
  if (result <= 0 || comm_.replyFrame.DataLength() != 1) {
    Retry(customTries, kStepCustomRead, kRetryAfterReplyMs);
    return;
  }
  const std::uint8_t flag = comm_.replyFrame.Data()[0];
  if (flag == values_.customCh) {
    if (DeviceNode* record = Record()) {
      record->customCh = flag;
    }
    Arm(kStepIpWrite, kStepMs);
    return;
  }
  // Every acknowledged write clears customTries, so only this count ends a unit that keeps
  // reporting another value.
  if (customRewrites >= kMaxCustomRewrites) {
    Fail(kRemoteFailedMessage);
    return;
  }
  ++customRewrites;
  Arm(kStepCustomWrite, kRetryAfterReplyMs);
}

void CSettingSequence::ReadBackIp() {
  if (ipReadTries >= kMaxIpReadTries) {
    Fail(kIpFailedMessage);
    return;
  }
  progress_.SetProgress(50 + 20 * ipReadTries);
  ++ipReadTries;
  if (!comm_.SendIpAddressRead() || !comm_.ReadIpAddressReply(values_.newIp)) {
    Arm(kStepIpReadBack, kIpStepMs);
    return;
  }
  Finish();
}

void CSettingSequence::Finish() {
  const auto& v = values_;
  const bool oldUnit = list_.CellText(unitRow, kColumnVersion) == kOldVersionText;
  DeviceNode* record = Record();
  if (record != nullptr) {
    auto* ip = reinterpret_cast<std::uint8_t*>(&record->ipAddress);
    for (std::size_t i = 0; i < 4; ++i) {
      ip[i] = OctetValue(v.ipOctetText[i]);
    }
    record->subnetMask = htonl(v.newMask);
    std::uint8_t name[kNameSize];
    NameBytes(v.newName, name);
    std::memcpy(record->name, name, kNameSize);
    record->name[kNameSize] = '\0';
    if (!oldUnit) {
      record->bandCode = v.bandCode;
      record->remoteCh = v.remoteCh;
    }
  }

  list_.SetCellText(unitRow, kColumnMask, DottedOctets(v.maskOctetText));
  list_.SetCellText(unitRow, kColumnName, v.newName);
  list_.SetCellText(unitRow, kColumnIp, DottedOctets(v.ipOctetText));
  if (!oldUnit) {
    const bool newFirmware = record != nullptr && record->newFirmware;
    const std::wstring locationText =
        newFirmware ? LocationName(v.location) : BandLocationName(v.bandCode);
    list_.SetCellText(unitRow, kColumnTargetTx,
                      TargetTxTextAfterSetting(locationText, v.targetTx, newFirmware));
    list_.SetCellText(unitRow, kColumnLocation, locationText);
    list_.SetCellText(unitRow, kColumnRemoteCh,
                      RemoteChList(record != nullptr ? record->remoteCh : v.remoteCh));
  }

  progress_.SetProgress(100);
  progress_.ShowMessage(kSettingDoneMessage, kMsgInformation);
  Arm(kStepDone, kDoneMs);
}

}  // namespace kzd

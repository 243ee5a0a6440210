/*
 * Writes committed setting values to the unit in small timer steps: a step sends a request or
 * reads its reply and then arms the next. Mask and name go first, then the radio plan in the form
 * the firmware takes, the Custom flag, and the IP address last. Mask, name and IP writes get one
 * try each, while radio and Custom requests are repeated up to a limit. Finish updates the record
 * and the list row once the new address is read back; only customCh is stored earlier. End closes
 * completed and failed runs alike, so outcome_ tells them apart.
 */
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
  // Base 10 is fixed, so a leading zero does not switch to octal: 010 is 10. Empty text gives 0.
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

// Returns 0 when the text is none of the names from Japan to China, which the caller takes as no
// location.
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
      // 0x04 equals bit 2 and gives the name of that band. 0x05 equals no single bit, so the text
      // stays empty.
      if (targetTx == (1u << bit)) {
        return TargetTxBandName(kLocationJapan, bit);
      }
    }
    return {};
  }
  return TargetTxList(targetTx, location);
}

const wchar_t* SettingMessage(SettingResult result) {
  switch (result) {
    case SettingResult::kCompleted:
      return kSettingDoneMessage;
    case SettingResult::kMaskFailed:
      return kMaskFailedMessage;
    case SettingResult::kNameFailed:
      return kNameFailedMessage;
    case SettingResult::kRemoteFailed:
      return kRemoteFailedMessage;
    case SettingResult::kIpFailed:
      return kIpFailedMessage;
    case SettingResult::kRunning:
      break;
  }
  return L"";
}

// Ties a step id to the method that runs it. The order of a run comes from the id each step arms
// next, not from the order of this table. A new step needs an entry here, or its timer tick does
// nothing and the sequence stops there.
const SettingSequence::Step SettingSequence::kSteps[] = {
    {kStepMaskWrite, &SettingSequence::WriteMask},
    {kStepMaskAck, &SettingSequence::AckMask},
    {kStepNameWrite, &SettingSequence::WriteName},
    {kStepNameAck, &SettingSequence::AckName},
    {kStepBandWrite, &SettingSequence::WriteBand},
    {kStepBandAck, &SettingSequence::AckBand},
    {kStepBandRead, &SettingSequence::ReadBand},
    {kStepBandVerify, &SettingSequence::VerifyBand},
    {kStepCustomWrite, &SettingSequence::WriteCustomFlag},
    {kStepCustomAck, &SettingSequence::AckCustomFlag},
    {kStepCustomRead, &SettingSequence::ReadCustomFlag},
    {kStepCustomVerify, &SettingSequence::VerifyCustomFlag},
    {kStepIpWrite, &SettingSequence::WriteIp},
    {kStepIpAck, &SettingSequence::AckIp},
    {kStepIpSettle1, &SettingSequence::SettleIp1},
    {kStepIpSettle2, &SettingSequence::SettleIp2},
    {kStepIpReadBack, &SettingSequence::ReadBackIp},
    {kStepTargetWrite, &SettingSequence::WriteTarget},
    {kStepTargetAck, &SettingSequence::AckTarget},
    {kStepTargetRead, &SettingSequence::ReadTarget},
    {kStepTargetVerify, &SettingSequence::VerifyTarget},
    {kStepDone, &SettingSequence::End},
    {kStepFailed, &SettingSequence::End},
};

SettingSequence::SettingSequence(UnitLink& comm, StepTimer& timer, ProgressView& progress,
                                 DeviceListView& list, const SettingValues& values)
    : comm_(comm), timer_(timer), progress_(progress), list_(list), values_(values) {}

void SettingSequence::Start() {
  // Taken once, so a selection change during the run does not move the results to another row.
  unitRow = list_.SelectedRow();
  Arm(kStepMaskWrite, kStepMs);
}

DeviceNode* SettingSequence::Record() const {
  // Without a selected unit there is no record; the writes still go to comm's target.
  if (unitRow < 0) {
    return nullptr;
  }
  // The row number serves as the device number. The record is looked up on each call instead of
  // being kept, and callers have to test it for null.
  return comm_.Devices().NodeByNumber(static_cast<std::uint16_t>(unitRow));
}

void SettingSequence::OnTimer(int id) {
  for (const Step& step : kSteps) {
    if (step.id == id) {
      // Set before the step runs, because Fail stores step_ as the place of the failure. It still
      // holds when a reply arrives, since a step that waits for one arms nothing until then.
      step_ = id;
      (this->*step.run)();
      return;
    }
  }
}

// For requests that get a single try: a failed send or a missing acknowledgement ends the
// sequence.
void SettingSequence::ArmOrFail(bool passed, int next, SettingResult failure) {
  passed ? Arm(next, kStepMs) : Fail(failure);
}

void SettingSequence::Fail(SettingResult failure) {
  // The message is shown at once, and the view closes kFailedMs later, when kStepFailed runs End.
  outcome_ = {failure, step_};
  progress_.ShowMessage(SettingMessage(failure), kMsgFailure);
  Arm(kStepFailed, kFailedMs);
}

void SettingSequence::Retry(int& counter, int step, int ms, SettingResult failure) {
  // The counter holds the failures so far. With a limit of n, the first n failures lead to another
  // try and failure n + 1 ends the sequence.
  if (counter >= kMaxRetries) {
    ++counter;
    Fail(failure);
    return;
  }
  ++counter;
  Arm(step, ms);
}

void SettingSequence::End() {
  progress_.End(kEndOk);
}

// Subnet mask and name: written once each.

void SettingSequence::WriteMask() {
  ArmOrFail(comm_.SendSubnetMaskWrite(values_.newMask), kStepMaskAck, SettingResult::kMaskFailed);
}

void SettingSequence::AckMask() {
  comm_.ReadSubnetMaskWriteReply(
      [this](bool acked) { ArmOrFail(acked, kStepNameWrite, SettingResult::kMaskFailed); });
}

void SettingSequence::WriteName() {
  std::uint8_t name[kNameSize];
  NameBytes(values_.newName, name);
  ArmOrFail(comm_.SendNameWrite(name), kStepNameAck, SettingResult::kNameFailed);
}

void SettingSequence::AckName() {
  comm_.ReadNameWriteReply(
      [this](bool acked) { acked ? ChooseRemotePath() : Fail(SettingResult::kNameFailed); });
}

void SettingSequence::ChooseRemotePath() {
  const DeviceNode* record = Record();
  // A unit that refused its device information takes no Remote or Custom flag request.
  if (record != nullptr && record->infoUnsupported != 0) {
    remoteWriteTries = 0;
    Arm(kStepIpWrite, kStepMs);
    return;
  }
  // Without a record the firmware is not known, and the older form is used.
  if (record != nullptr && record->newFirmware) {
    Arm(kStepTargetWrite, kStepMs);
  } else {
    Arm(kStepBandWrite, kStepMs);
  }
}

// The older form: band code and channels, then the Custom flag is written first.

void SettingSequence::WriteBand() {
  // A failed send here and a bad reply in AckBand count on the same remoteWriteTries, so they
  // share one limit. Only the pause differs: kStepMs after a failed send, kRetryAfterReplyMs after
  // a reply.
  comm_.SendRemoteBandWrite(values_.bandCode, values_.remoteCh)
      ? Arm(kStepBandAck, kStepMs)
      : Retry(remoteWriteTries, kStepBandWrite, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::AckBand() {
  comm_.ReadRemoteBandWriteReply([this](bool acked) {
    if (acked) {
      // The write was acknowledged, so reading back starts with a full set of tries. A mismatch in
      // VerifyBand repeats the read and not the write.
      remoteReadTries = 0;
      Arm(kStepBandRead, kStepMs);
    } else {
      Retry(remoteWriteTries, kStepBandWrite, kRetryAfterReplyMs, SettingResult::kRemoteFailed);
    }
  });
}

void SettingSequence::ReadBand() {
  comm_.SendRemoteBandRead()
      ? Arm(kStepBandVerify, kStepMs)
      : Retry(remoteReadTries, kStepBandRead, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::VerifyBand() {
  comm_.ReadRemoteBandReply(values_.bandCode, values_.remoteCh, [this](bool verified) {
    verified
        ? Arm(kStepCustomWrite, kStepMs)
        : Retry(remoteReadTries, kStepBandRead, kRetryAfterReplyMs, SettingResult::kRemoteFailed);
  });
}

// The newer form: location, Target TX and channels, then the Custom flag is read first.

void SettingSequence::WriteTarget() {
  comm_.SendRemoteTargetWrite(values_.location, values_.targetTx, values_.remoteCh)
      ? Arm(kStepTargetAck, kStepMs)
      : Retry(remoteWriteTries, kStepTargetWrite, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::AckTarget() {
  comm_.ReadRemoteTargetWriteReply([this](int result) {
    // Any result but 1 is retried here, a refusal included, whereas AckCustomFlag goes on after a
    // refusal.
    if (result == 1) {
      remoteReadTries = 0;
      Arm(kStepTargetRead, kStepMs);
    } else {
      Retry(remoteWriteTries, kStepTargetWrite, kRetryAfterReplyMs, SettingResult::kRemoteFailed);
    }
  });
}

void SettingSequence::ReadTarget() {
  comm_.SendRemoteTargetRead()
      ? Arm(kStepTargetVerify, kStepMs)
      : Retry(remoteReadTries, kStepTargetRead, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::VerifyTarget() {
  // The newer firmware reads the Custom flag first and writes it only when it differs.
  comm_.ReadRemoteTargetReply(values_.location, values_.targetTx, values_.remoteCh,
                              [this](bool verified) {
                                verified ? Arm(kStepCustomRead, kStepMs)
                                         : Retry(remoteReadTries, kStepTargetRead,
                                                 kRetryAfterReplyMs, SettingResult::kRemoteFailed);
                              });
}

// The Custom flag, shared by both forms.

void SettingSequence::WriteCustomFlag() {
  // The older form comes here straight from VerifyBand. The newer one comes only from
  // VerifyCustomFlag, when the unit reports another flag than the one wanted.
  comm_.SendCustomChWrite(values_.customCh)
      ? Arm(kStepCustomAck, kStepMs)
      : Retry(customTries, kStepCustomWrite, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::AckCustomFlag() {
  comm_.ReadCustomChWriteReply([this](int result) {
    if (result == 1) {
      // The read that follows uses the same counter, so failures of the write must not count
      // against it.
      customTries = 0;
      Arm(kStepCustomRead, kStepMs);
    } else if (result == kResultRefused) {
      // A unit without the Custom flag refuses it; that is no failure.
      Arm(kStepIpWrite, kStepMs);
    } else {
      Retry(customTries, kStepCustomWrite, kRetryAfterReplyMs, SettingResult::kRemoteFailed);
    }
  });
}

void SettingSequence::ReadCustomFlag() {
  comm_.SendCustomChRead()
      ? Arm(kStepCustomVerify, kStepMs)
      : Retry(customTries, kStepCustomRead, kStepMs, SettingResult::kRemoteFailed);
}

void SettingSequence::VerifyCustomFlag() {
  comm_.ReadCustomChReply([this](int flag) {
    // A negative flag is no usable answer, so only the read is repeated. A valid but different
    // flag leads to a new write: if the unit reports 0 and 1 is wanted, the flag is written,
    // acknowledged, read and compared again.
    if (flag < 0) {
      Retry(customTries, kStepCustomRead, kRetryAfterReplyMs, SettingResult::kRemoteFailed);
      return;
    }
    if (flag == values_.customCh) {
      // Stored as soon as the unit confirms it, so it stays even if the IP step fails later. A
      // unit that refuses the flag write does not get here, and its record keeps the old value.
      if (DeviceNode* record = Record()) {
        record->customCh = static_cast<std::uint8_t>(flag);
      }
      Arm(kStepIpWrite, kStepMs);
      return;
    }
    // Every acknowledged write clears customTries, so only this count ends a unit that keeps
    // reporting another value.
    if (customRewrites >= kMaxCustomRewrites) {
      Fail(SettingResult::kRemoteFailed);
      return;
    }
    ++customRewrites;
    Arm(kStepCustomWrite, kRetryAfterReplyMs);
  });
}

// The IP address: written last, then read back once a second after two seconds to settle.

void SettingSequence::WriteIp() {
  ArmOrFail(comm_.SendIpAddressWrite(values_.newIp), kStepIpAck, SettingResult::kIpFailed);
}

void SettingSequence::AckIp() {
  comm_.ReadIpAddressWriteReply(
      [this](bool acked) { ArmOrFail(acked, kStepIpSettle1, SettingResult::kIpFailed); });
}

void SettingSequence::SettleIp1() {
  progress_.SetProgress(15);
  Arm(kStepIpSettle2, kIpStepMs);
}

void SettingSequence::SettleIp2() {
  progress_.SetProgress(30);
  Arm(kStepIpReadBack, kIpStepMs);
}

void SettingSequence::ReadBackIp() {
  // The limit is tested on entry, so the last unsuccessful read still arms one more tick, and that
  // tick reports the failure.
  if (ipReadTries >= kMaxIpReadTries) {
    Fail(SettingResult::kIpFailed);
    return;
  }
  // Tries 0, 1 and 2 show 50, 70 and 90.
  progress_.SetProgress(50 + 20 * ipReadTries);
  // Counted before sending, so a send that fails uses up a try too; otherwise it could repeat
  // without end.
  ++ipReadTries;
  if (!comm_.SendIpAddressRead()) {
    Arm(kStepIpReadBack, kIpStepMs);
    return;
  }
  comm_.ReadIpAddressReply(values_.newIp, [this](bool verified) {
    verified ? Finish() : Arm(kStepIpReadBack, kIpStepMs);
  });
}

void SettingSequence::Finish() {
  const auto& v = values_;
  DeviceNode* record = Record();
  // A unit that refused its device information keeps its "Unknown" radio cells.
  const bool oldUnit = record != nullptr && record->infoUnsupported != 0;
  if (record != nullptr) {
    // Storing the octets byte by byte gives network order on any host. The mask is a host-order
    // number and needs htonl for the same layout.
    auto* ip = reinterpret_cast<std::uint8_t*>(&record->ipAddress);
    for (std::size_t i = 0; i < 4; ++i) {
      ip[i] = OctetValue(v.ipOctetText[i]);
    }
    record->subnetMask = htonl(v.newMask);
    std::uint8_t name[kNameSize];
    NameBytes(v.newName, name);
    std::memcpy(record->name, name, kNameSize);
    // NameBytes adds no terminator to a name that fills all its bytes, so the byte after them is
    // set here.
    record->name[kNameSize] = '\0';
    if (!oldUnit) {
      // The Target TX flags are not stored here; the form does that when it is told that the
      // setting completed.
      record->bandCode = v.bandCode;
      record->remoteCh = v.remoteCh;
    }
  }

  list_.SetCellText(unitRow, kColumnMask, DottedOctets(v.maskOctetText));
  list_.SetCellText(unitRow, kColumnName, v.newName);
  list_.SetCellText(unitRow, kColumnIp, DottedOctets(v.ipOctetText));
  if (!oldUnit) {
    const bool newFirmware = record != nullptr && record->newFirmware;
    // Newer firmware was given a location code. For an older unit, or without a record, the
    // location follows from the band code.
    const std::wstring locationText =
        newFirmware ? LocationName(v.location) : BandLocationName(v.bandCode);
    list_.SetCellText(unitRow, kColumnTargetTx,
                      TargetTxTextAfterSetting(locationText, v.targetTx, newFirmware));
    list_.SetCellText(unitRow, kColumnLocation, locationText);
    // With a record this is the value stored above, so both sources give the same channels.
    list_.SetCellText(unitRow, kColumnRemoteCh,
                      RemoteChList(record != nullptr ? record->remoteCh : v.remoteCh));
  }

  progress_.SetProgress(100);
  // Step 0 stands for no failed step.
  outcome_ = {SettingResult::kCompleted, 0};
  progress_.ShowMessage(kSettingDoneMessage, kMsgInformation);
  Arm(kStepDone, kDoneMs);
}

}  // namespace kzd

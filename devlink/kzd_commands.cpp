// CKZDComm's request builders and reply readers, one pair per unit command.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "kzd_comm.h"

namespace kzd {

namespace {

// Copying the converted value byte for byte puts the most significant byte first on any host:
// 0xC0A80005 gives C0 A8 00 05.
std::array<std::uint8_t, 4> NetworkOrderBytes(std::uint32_t hostOrder) {
  const std::uint32_t value = htonl(hostOrder);
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, bytes.size());
  return bytes;
}

// This check and the next are handed to ReadSingleByteReply as the test for the one data byte.
bool IsReplyOk(std::uint8_t byte) {
  return byte == kReplyOk;
}
bool IsPowerSource(std::uint8_t byte) {
  return byte == kPowerSourceAc || byte == kPowerSourcePoe;
}

}  // namespace

// Every request builder ends here. The receiver MAC in the header and the IP destination are
// chosen separately, so a broadcast datagram can still name one unit by targetMac. The caller must
// have set pcMac, and targetMac or targetIp where the choice uses them.
bool CKZDComm::SendRequest(std::uint8_t kind, std::uint8_t command, Receiver receiver,
                           Destination destination, std::span<const std::uint8_t> data) {
  sendFrame.Clear();
  const std::span<const std::uint8_t, kMacSize> receiverMac =
      receiver == Receiver::kEveryUnit ? std::span<const std::uint8_t, kMacSize>(kEveryUnitMac)
                                       : std::span<const std::uint8_t, kMacSize>(targetMac);
  sendFrame.SetHeader(pcMac, receiverMac, kind, command, 0);
  sendFrame.SetData(data);
  if (destination == Destination::kEveryUnit) {
    // The address is 0 because this mode goes to the broadcast address whatever is passed.
    endpoint_->SetDestination(kDestinationEveryUnit, 0);
  } else {
    // targetIp is already in network order, as SetDestination expects, so it is not converted.
    endpoint_->SetDestination(kDestinationOneUnit, targetIp);
  }
  // SendFrame takes an 8-bit length that leaves out the checksum, which it writes behind these
  // bytes itself.
  const auto length = static_cast<std::uint8_t>(sendFrame.BodyLength());
  return endpoint_->SendFrame(sendFrame.data(), length) != -1;
}

// For commands with no data of their own: the frame carries one filler byte. Search and device
// information name every unit as receiver; the rest name targetMac, which must be set first.
bool CKZDComm::SendFillerRequest(std::uint8_t kind, std::uint8_t command, Destination destination) {
  const std::uint8_t filler[] = {kRequestFiller};
  const Receiver receiver = (command == CMD_SEARCH || command == CMD_DEVICE_INFO)
                                ? Receiver::kEveryUnit
                                : Receiver::kTarget;
  return SendRequest(kind, command, receiver, destination, filler);
}

// Uses neither targetMac nor targetIp, so it works before any unit is known.
bool CKZDComm::SendSearch() {
  return SendFillerRequest(kKindRead, CMD_SEARCH, Destination::kEveryUnit);
}

// The array reference fixes the size, so the full kNameSize bytes are sent, including whatever
// pads a shorter name.
bool CKZDComm::SendNameWrite(const std::uint8_t (&name)[kNameSize]) {
  return SendRequest(kKindWrite, CMD_NAME, Receiver::kTarget, Destination::kEveryUnit, name);
}

bool CKZDComm::SendSubnetMaskWrite(std::uint32_t mask) {
  return SendRequest(kKindWrite, CMD_SUBNET_MASK, Receiver::kTarget, Destination::kEveryUnit,
                     NetworkOrderBytes(mask));
}

bool CKZDComm::SendIpAddressRead() {
  return SendFillerRequest(kKindRead, CMD_IP_ADDRESS, Destination::kEveryUnit);
}

// Leaves targetIp unchanged, so requests that go to the unit's own address keep using the old one
// until a caller updates it.
bool CKZDComm::SendIpAddressWrite(std::uint32_t address) {
  return SendRequest(kKindWrite, CMD_IP_ADDRESS, Receiver::kTarget, Destination::kEveryUnit,
                     NetworkOrderBytes(address));
}

// The self tests, the power source read and the LED blink go to targetIp, not to broadcast, so
// they need a targetIp at which the unit can be reached, as well as its MAC.
bool CKZDComm::SendEepromTest() {
  return SendFillerRequest(kKindWrite, CMD_TEST_EEPROM, Destination::kTargetIp);
}

bool CKZDComm::SendFlashRomTest() {
  return SendFillerRequest(kKindWrite, CMD_TEST_FLASHROM, Destination::kTargetIp);
}

bool CKZDComm::SendRmModuleTest() {
  return SendFillerRequest(kKindWrite, CMD_TEST_RM_MODULE, Destination::kTargetIp);
}

bool CKZDComm::SendPowerSourceRead() {
  return SendFillerRequest(kKindRead, CMD_POWER_SOURCE, Destination::kTargetIp);
}

bool CKZDComm::SendLedBlink() {
  return SendFillerRequest(kKindWrite, CMD_LED_BLINK, Destination::kTargetIp);
}

// Addresses all units at once; ReadDeviceInfoReply then sorts the answers by sender MAC.
bool CKZDComm::SendDeviceInfo() {
  return SendFillerRequest(kKindRead, CMD_DEVICE_INFO, Destination::kEveryUnit);
}

bool CKZDComm::SendRemoteBandRead() {
  return SendFillerRequest(kKindRead, CMD_REMOTE_BAND, Destination::kEveryUnit);
}

// Band first, then channel: ReadRemoteBandReply compares the bytes in the same order.
bool CKZDComm::SendRemoteBandWrite(std::uint8_t bandCode, std::uint8_t remoteCh) {
  const std::uint8_t data[] = {bandCode, remoteCh};
  return SendRequest(kKindWrite, CMD_REMOTE_BAND, Receiver::kTarget, Destination::kEveryUnit, data);
}

bool CKZDComm::SendCustomChRead() {
  return SendFillerRequest(kKindRead, CMD_CUSTOM_CH, Destination::kEveryUnit);
}

bool CKZDComm::SendCustomChWrite(std::uint8_t customCh) {
  const std::uint8_t data[] = {customCh};
  return SendRequest(kKindWrite, CMD_CUSTOM_CH, Receiver::kTarget, Destination::kEveryUnit, data);
}

bool CKZDComm::SendRemoteTargetRead() {
  return SendFillerRequest(kKindRead, CMD_REMOTE_TARGET, Destination::kEveryUnit);
}

bool CKZDComm::SendRemoteTargetWrite(std::uint8_t location, std::uint8_t targetTx,
                                     std::uint8_t remoteCh) {
  // Three values followed by five bytes of 0xFF, eight in all; ReadRemoteTargetReply compares only
  // the first three.
  const std::uint8_t data[] = {location, targetTx, remoteCh, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return SendRequest(kKindWrite, CMD_REMOTE_TARGET, Receiver::kTarget, Destination::kEveryUnit,
                     data);
}

// Handles one reply per call. False covers both an empty poll and a repeated answer, so it does
// not mean that no more replies are waiting; lastWaitResult tells the two apart.
bool CKZDComm::ReadSearchReply() {
  if (PollReply(CMD_SEARCH) <= 0) {
    return false;
  }
  const auto sender = replyFrame.SenderMac();
  // Every unit answers every search broadcast; repeated answers are dropped.
  if (deviceList.ContainsMac(sender)) {
    return false;
  }
  // The number and link stay at their defaults, since Append assigns its own.
  DeviceNode record;
  const std::uint8_t* data = replyFrame.Data();
  std::memcpy(record.name, data, kNameSize);
  std::copy(sender.begin(), sender.end(), record.unitMac);
  // The payload is the name, four address bytes, then four mask bytes. Both values are copied
  // without conversion and so keep the byte order of the wire.
  std::memcpy(&record.ipAddress, data + kNameSize, 4);
  std::memcpy(&record.subnetMask, data + kNameSize + 4, 4);
  // The PC side comes from this object's current state, not from the reply, so each unit remembers
  // the PC address in use when it was found.
  std::memcpy(record.pcMac, pcMac, sizeof pcMac);
  std::memcpy(record.pcAddress, pcAddress, sizeof pcAddress);
  std::memcpy(record.pcBroadcast, pcBroadcast, sizeof pcBroadcast);
  deviceList.Append(record);
  return true;
}

DeviceNode* CKZDComm::ReadDeviceInfoReply() {
  const int result = PollReply(CMD_DEVICE_INFO);
  if (result == kResultRefused) {
    // A refusal is still a complete frame for this PC, so its sender MAC identifies the unit to
    // mark. An unlisted sender gives nullptr.
    DeviceNode* node = deviceList.FindByMac(replyFrame.SenderMac());
    if (node != nullptr) {
      node->infoUnsupported = 1;
    }
    return node;
  }
  // The length is checked before the fixed offsets below are read; a reply of another length
  // changes no node.
  if (result <= 0 || replyFrame.DataLength() != kDeviceInfoLength) {
    return nullptr;
  }
  DeviceNode* node = deviceList.FindByMac(replyFrame.SenderMac());
  if (node == nullptr) {
    return nullptr;  // a unit this search has not listed
  }
  const std::uint8_t* data = replyFrame.Data();
  node->bandCode = data[kInfoBandCode];
  node->remoteCh = data[kInfoRemoteCh];
  std::memcpy(node->version, data + kInfoVersion, kVersionSize);
  node->customCh = data[kInfoCustomCh];
  node->location = data[kInfoLocation];
  node->targetTx = data[kInfoTargetTx];
  // Must follow the version copy, because the flag is worked out from the node's stored version.
  node->newFirmware = IsNewFirmware(node->version);
  return node;
}

// Passes true only for an accepted reply with the single byte kReplyOk; a timeout, a refusal or
// another length all become false, so the caller cannot tell them apart.
void CKZDComm::ReadAcknowledgement(std::uint8_t command, CheckDone done) {
  // The continuation may run after this method has returned, so it owns done, and this object must
  // live until the wait ends or is cancelled.
  WaitReply(kReplyWaitUs, command, [this, done = std::move(done)](int result) {
    done(result > 0 && replyFrame.DataLength() == 1 && replyFrame.Data()[0] == kReplyOk);
  });
}

// The command must be the one the write was sent with, since the wait skips replies to any other;
// the same holds for the readers below.
void CKZDComm::ReadNameWriteReply(CheckDone done) {
  ReadAcknowledgement(CMD_NAME, std::move(done));
}
void CKZDComm::ReadSubnetMaskWriteReply(CheckDone done) {
  ReadAcknowledgement(CMD_SUBNET_MASK, std::move(done));
}
void CKZDComm::ReadIpAddressWriteReply(CheckDone done) {
  ReadAcknowledgement(CMD_IP_ADDRESS, std::move(done));
}
void CKZDComm::ReadRemoteBandWriteReply(CheckDone done) {
  ReadAcknowledgement(CMD_REMOTE_BAND, std::move(done));
}

// Checks an address by reading it back: done gets true only if the unit reports exactly the
// expected one.
void CKZDComm::ReadIpAddressReply(std::uint32_t expected, CheckDone done) {
  WaitReply(kReplyWaitUs, CMD_IP_ADDRESS, [this, expected, done = std::move(done)](int result) {
    if (result <= 0 || replyFrame.DataLength() != 4) {
      done(false);
      return;
    }
    // The expected address is brought into wire order, so the bytes can be compared without
    // decoding the reply.
    const auto bytes = NetworkOrderBytes(expected);
    done(std::equal(bytes.begin(), bytes.end(), replyFrame.Data()));
  });
}

void CKZDComm::ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh, CheckDone done) {
  WaitReply(kReplyWaitUs, CMD_REMOTE_BAND,
            [this, bandCode, remoteCh, done = std::move(done)](int result) {
              const std::uint8_t* data = replyFrame.Data();
              // The tests run from left to right, so the data bytes are read only after the result
              // and the length have passed.
              done(result > 0 && replyFrame.DataLength() == 2 && data[0] == bandCode &&
                   data[1] == remoteCh);
            });
}

void CKZDComm::ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx,
                                     std::uint8_t remoteCh, CheckDone done) {
  WaitReply(kReplyWaitUs, CMD_REMOTE_TARGET,
            [this, location, targetTx, remoteCh, done = std::move(done)](int result) {
              const std::uint8_t* data = replyFrame.Data();
              // Only the first three bytes must match; what follows them in the reply is ignored.
              done(result > 0 && replyFrame.DataLength() == kRemoteTargetLength &&
                   data[0] == location && data[1] == targetTx && data[2] == remoteCh);
            });
}

// Reports the first check that fails: the wait's own code, then the length, then the data byte.
// For the power source, byte 2 yields the received count, while byte 3 yields kResultWrongData.
void CKZDComm::ReadSingleByteReply(std::uint8_t command, bool (*expected)(std::uint8_t),
                                   WaitDone done) {
  WaitReply(kReplyWaitUs, command, [this, expected, done = std::move(done)](int result) {
    if (result <= 0) {
      done(result);
    } else if (replyFrame.DataLength() != 1) {
      done(kResultWrongLength);
    } else {
      done(expected(replyFrame.Data()[0]) ? result : kResultWrongData);
    }
  });
}

void CKZDComm::ReadEepromTestReply(WaitDone done) {
  ReadSingleByteReply(CMD_TEST_EEPROM, IsReplyOk, std::move(done));
}
void CKZDComm::ReadFlashRomTestReply(WaitDone done) {
  ReadSingleByteReply(CMD_TEST_FLASHROM, IsReplyOk, std::move(done));
}
void CKZDComm::ReadRmModuleTestReply(WaitDone done) {
  ReadSingleByteReply(CMD_TEST_RM_MODULE, IsReplyOk, std::move(done));
}
// Success says only that the byte is one of the two known sources; the caller reads which one from
// replyFrame before the next wait clears it.
void CKZDComm::ReadPowerSourceReply(WaitDone done) {
  ReadSingleByteReply(CMD_POWER_SOURCE, IsPowerSource, std::move(done));
}

// Callers must compare with 1 and not test for a positive value: a one-byte reply that is not
// kReplyOk passes on its received count, such as 21.
void CKZDComm::ReadThreeWayWriteReply(std::uint8_t command, WaitDone done) {
  WaitReply(kReplyWaitUs, command, [this, done = std::move(done)](int result) {
    const bool acknowledged =
        result > 0 && replyFrame.DataLength() == 1 && replyFrame.Data()[0] == kReplyOk;
    done(acknowledged ? 1 : result);
  });
}

void CKZDComm::ReadCustomChWriteReply(WaitDone done) {
  ReadThreeWayWriteReply(CMD_CUSTOM_CH, std::move(done));
}
void CKZDComm::ReadRemoteTargetWriteReply(WaitDone done) {
  ReadThreeWayWriteReply(CMD_REMOTE_TARGET, std::move(done));
}

// On success done gets the channel byte itself, 0 to 255, and not the received count.
void CKZDComm::ReadCustomChReply(WaitDone done) {
  WaitReply(kReplyWaitUs, CMD_CUSTOM_CH, [this, done = std::move(done)](int result) {
    if (result <= 0) {
      done(result);
    } else if (replyFrame.DataLength() != 1) {
      done(kResultWrongLength);
    } else {
      done(replyFrame.Data()[0]);
    }
  });
}

}  // namespace kzd

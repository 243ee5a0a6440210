// UnitLink's request builders and reply readers, one pair per unit command.
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "unit_link.h"

namespace kzd {

namespace {

// htonl puts the most significant byte first in memory, and memcpy then keeps that order on any
// host. 0xC0A80014 becomes C0 A8 00 14, which is 192.168.0.20.
std::array<std::uint8_t, 4> NetworkOrderBytes(std::uint32_t hostOrder) {
  const std::uint32_t value = htonl(hostOrder);
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, bytes.size());
  return bytes;
}

bool IsReplyOk(std::uint8_t byte) {
  return byte == kReplyOk;
}
// Accepts either code, so a reader using it reports a valid source without telling which one; the
// byte itself stays in the reply frame.
bool IsPowerSource(std::uint8_t byte) {
  return byte == kPowerSourceAc || byte == kPowerSourcePoe;
}

}  // namespace

// The builders below all end up here. The receiver picks the MAC written into the frame, while the
// destination picks the IP address the endpoint sends to; the two are independent, so a frame can
// go out to every unit and still name one of them. False means that the endpoint returned -1, and
// says nothing about a unit having answered.
bool UnitLink::SendRequest(std::uint8_t kind, std::uint8_t command, Receiver receiver,
                           Destination destination, std::span<const std::uint8_t> data,
                           bool again) {
  // sendFrame_ is shared by all requests, so what the previous one left must go before the new
  // header and data are set.
  sendFrame_.Clear();
  // Both arms are written as the same fixed-size span, which gives the conditional a single type
  // and views the MAC in place.
  const std::span<const std::uint8_t, kMacSize> receiverMac =
      receiver == Receiver::kEveryUnit ? std::span<const std::uint8_t, kMacSize>(kEveryUnitMac)
                                       : std::span<const std::uint8_t, kMacSize>(targetMac_);
  sendFrame_.SetHeader(pcMac_, receiverMac, kind, command, 0);
  sendFrame_.SetData(data);
  if (destination == Destination::kEveryUnit) {
    endpoint_->SetDestination(kDestinationEveryUnit, 0);
  } else {
    endpoint_->SetDestination(kDestinationOneUnit, targetIp_);
  }
  // The cast keeps the low eight bits, so a body must not exceed 255 bytes. The longest data built
  // here is the 16-byte name.
  const auto length = static_cast<std::uint8_t>(sendFrame_.BodyLength());
  const int sent = again ? endpoint_->SendFrameAgain(sendFrame_.data(), length)
                         : endpoint_->SendFrame(sendFrame_.data(), length);
  return sent != -1;
}

// Returns true if at least one side sent. With no sides listed, the request goes out once from the
// side already in use; otherwise the last side in the list is still selected afterwards, since
// nothing here switches back.
bool UnitLink::SendThroughEverySide(std::uint8_t command) {
  const std::uint8_t filler[] = {kRequestFiller};
  if (searchSides_.empty()) {
    return SendRequest(kKindRead, command, Receiver::kEveryUnit, Destination::kEveryUnit, filler);
  }
  bool sent = false;
  // SendRequest stands to the left of ||, so it runs for each side even after an earlier success.
  // The other way round, the first success would skip all later sides.
  for (std::size_t i = 0; i < searchSides_.size(); ++i) {
    // Has to come before the send, because SendRequest takes the sender's MAC from the link's
    // current state.
    UseSide(searchSides_[i]);
    // Only the first send drains: replies to the copies before may already be waiting.
    sent = SendRequest(kKindRead, command, Receiver::kEveryUnit, Destination::kEveryUnit, filler,
                       i > 0) ||
           sent;
  }
  return sent;
}

// For commands that carry no values: the data is a single filler byte. Search and device info get
// the every-unit MAC, and other commands get the target's, so those need a target set beforehand.
bool UnitLink::SendFillerRequest(std::uint8_t kind, std::uint8_t command, Destination destination) {
  const std::uint8_t filler[] = {kRequestFiller};
  const Receiver receiver = (command == kCommandSearch || command == kCommandDeviceInfo)
                                ? Receiver::kEveryUnit
                                : Receiver::kTarget;
  return SendRequest(kind, command, receiver, destination, filler);
}

bool UnitLink::SendSearch() {
  return SendThroughEverySide(kCommandSearch);
}

// The array reference fixes the size at compile time, and all kNameSize bytes go out as given. A
// shorter name must be padded by the caller.
bool UnitLink::SendNameWrite(const std::uint8_t (&name)[kNameSize]) {
  return SendRequest(kKindWrite, kCommandName, Receiver::kTarget, Destination::kEveryUnit, name);
}

// Takes the mask in host order: 0xFFFFFF00 goes out as FF FF FF 00.
bool UnitLink::SendSubnetMaskWrite(std::uint32_t mask) {
  // The span views a temporary array, which lives until this statement ends and so outlasts the
  // call.
  return SendRequest(kKindWrite, kCommandSubnetMask, Receiver::kTarget, Destination::kEveryUnit,
                     NetworkOrderBytes(mask));
}

// Names the target by MAC but goes to the every-unit destination, so it does not depend on
// targetIp_.
bool UnitLink::SendIpAddressRead() {
  return SendFillerRequest(kKindRead, kCommandIpAddress, Destination::kEveryUnit);
}

bool UnitLink::SendIpAddressWrite(std::uint32_t address) {
  return SendRequest(kKindWrite, kCommandIpAddress, Receiver::kTarget, Destination::kEveryUnit,
                     NetworkOrderBytes(address));
}

// The hardware tests, the power source read and the LED request go to targetIp_ alone, so that
// address must be right first, unlike for the setting requests.
bool UnitLink::SendEepromTest() {
  return SendFillerRequest(kKindWrite, kCommandEepromTest, Destination::kTargetIp);
}

bool UnitLink::SendFlashRomTest() {
  return SendFillerRequest(kKindWrite, kCommandFlashRomTest, Destination::kTargetIp);
}

bool UnitLink::SendRmModuleTest() {
  return SendFillerRequest(kKindWrite, kCommandRmModuleTest, Destination::kTargetIp);
}

bool UnitLink::SendPowerSourceRead() {
  return SendFillerRequest(kKindRead, kCommandPowerSource, Destination::kTargetIp);
}

bool UnitLink::SendLedBlink() {
  return SendFillerRequest(kKindWrite, kCommandLedBlink, Destination::kTargetIp);
}

bool UnitLink::SendDeviceInfo() {
  return SendThroughEverySide(kCommandDeviceInfo);
}

// Asks one listed unit. AddressUnit must run first because Receiver::kTarget reads the target MAC,
// and the unit stays the target afterwards. Pass again for later requests in a burst, so that
// answers already waiting are not drained.
bool UnitLink::SendDeviceInfoTo(const DeviceNode& unit, bool again) {
  AddressUnit(unit);
  const std::uint8_t filler[] = {kRequestFiller};
  return SendRequest(kKindRead, kCommandDeviceInfo, Receiver::kTarget, Destination::kEveryUnit,
                     filler, again);
}

bool UnitLink::SendRemoteBandRead() {
  return SendFillerRequest(kKindRead, kCommandRemoteBand, Destination::kEveryUnit);
}

bool UnitLink::SendRemoteBandWrite(std::uint8_t bandCode, std::uint8_t remoteCh) {
  const std::uint8_t data[] = {bandCode, remoteCh};
  return SendRequest(kKindWrite, kCommandRemoteBand, Receiver::kTarget, Destination::kEveryUnit,
                     data);
}

bool UnitLink::SendCustomChRead() {
  return SendFillerRequest(kKindRead, kCommandCustomCh, Destination::kEveryUnit);
}

bool UnitLink::SendCustomChWrite(std::uint8_t customCh) {
  const std::uint8_t data[] = {customCh};
  return SendRequest(kKindWrite, kCommandCustomCh, Receiver::kTarget, Destination::kEveryUnit,
                     data);
}

bool UnitLink::SendRemoteTargetRead() {
  return SendFillerRequest(kKindRead, kCommandRemoteTarget, Destination::kEveryUnit);
}

bool UnitLink::SendRemoteTargetWrite(std::uint8_t location, std::uint8_t targetTx,
                                     std::uint8_t remoteCh) {
  // Three values padded with 0xFF to eight bytes: 1, 0x1F, 0x05 is followed by five fill bytes.
  const std::uint8_t data[] = {location, targetTx, remoteCh, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return SendRequest(kKindWrite, kCommandRemoteTarget, Receiver::kTarget, Destination::kEveryUnit,
                     data);
}

// Takes at most one pending reply per call. False covers a repeated unit as well as no usable
// reply, so it does not prove that nothing more is waiting.
bool UnitLink::ReadSearchReply() {
  if (PollReply(kCommandSearch) <= 0) {
    return false;
  }
  const auto sender = replyFrame_.SenderMac();
  // Every unit answers every search broadcast; repeated answers are dropped.
  if (devices_->ContainsMac(sender)) {
    return false;
  }
  DeviceNode record;
  const std::uint8_t* data = replyFrame_.Data();
  // The copy adds no terminator; a name that fills all 16 bytes depends on the record's own zero
  // behind it.
  std::memcpy(record.name, data, kNameSize);
  std::copy(sender.begin(), sender.end(), record.unitMac);
  // Address and mask follow the name at offsets 16 and 20. They stay in network order, whereas the
  // write builders take host order.
  std::memcpy(&record.ipAddress, data + kNameSize, 4);
  std::memcpy(&record.subnetMask, data + kNameSize + 4, 4);
  // Judge let it through, so it came in on the current side or on a known one.
  const PcSide* side = nullptr;
  (void)ArrivalSide(side);
  // A null side means the reply came in on the side in use, so the link's own fields describe it.
  // Otherwise the matching known side does, which ties the unit to the adapter it answered on.
  if (side == nullptr) {
    std::memcpy(record.pcMac, pcMac_, sizeof pcMac_);
    std::memcpy(record.pcAddress, pcAddress_, sizeof pcAddress_);
    std::memcpy(record.pcBroadcast, pcBroadcast_, sizeof pcBroadcast_);
    std::snprintf(record.pcAdapterName, sizeof record.pcAdapterName, "%s", adapterName_.c_str());
    record.pcAdapterIndex = adapterIndex_;
  } else {
    std::copy(side->mac.begin(), side->mac.end(), record.pcMac);
    // snprintf cuts text that is too long and still terminates it.
    std::snprintf(record.pcAddress, sizeof record.pcAddress, "%s", side->address.c_str());
    std::snprintf(record.pcBroadcast, sizeof record.pcBroadcast, "%s", side->broadcast.c_str());
    std::snprintf(record.pcAdapterName, sizeof record.pcAdapterName, "%s",
                  side->adapterName.c_str());
    record.pcAdapterIndex = side->adapterIndex;
  }
  devices_->Append(record);
  return true;
}

// A non-null result does not mean the fields were filled: a listed unit that refuses is returned
// too, with infoUnsupported set. Null covers no reply, a wrong length and an unlisted sender.
DeviceNode* UnitLink::ReadDeviceInfoReply() {
  const int result = PollReply(kCommandDeviceInfo);
  if (result == kResultRefused) {
    DeviceNode* node = devices_->FindByMac(replyFrame_.SenderMac());
    if (node != nullptr) {
      node->infoUnsupported = 1;
    }
    return node;
  }
  // The exact length is checked before any field is copied, so a short reply leaves the node as it
  // was.
  if (result <= 0 || replyFrame_.DataLength() != kDeviceInfoLength) {
    return nullptr;
  }
  DeviceNode* node = devices_->FindByMac(replyFrame_.SenderMac());
  if (node == nullptr) {
    return nullptr;  // a unit this search has not listed
  }
  const std::uint8_t* data = replyFrame_.Data();
  node->bandCode = data[kInfoBandCode];
  node->remoteCh = data[kInfoRemoteCh];
  std::memcpy(node->version, data + kInfoVersion, kVersionSize);
  node->customCh = data[kInfoCustomCh];
  node->location = data[kInfoLocation];
  node->targetTx = data[kInfoTargetTx];
  // Judged from the bytes just copied, so it must follow the version copy.
  node->newFirmware = IsNewFirmware(node->version);
  return node;
}

// Folds timeout, refusal, wrong length and wrong byte into false. The checks run left to right, so
// the data byte is read only once a one-byte reply is certain. The callback holds this, so the
// link must outlive the wait.
void UnitLink::ReadAcknowledgement(std::uint8_t command, CheckDone done) {
  WaitReply(kReplyWaitUs, command, [this, done = std::move(done)](int result) {
    done(result > 0 && replyFrame_.DataLength() == 1 && replyFrame_.Data()[0] == kReplyOk);
  });
}

void UnitLink::ReadNameWriteReply(CheckDone done) {
  ReadAcknowledgement(kCommandName, std::move(done));
}
void UnitLink::ReadSubnetMaskWriteReply(CheckDone done) {
  ReadAcknowledgement(kCommandSubnetMask, std::move(done));
}
void UnitLink::ReadIpAddressWriteReply(CheckDone done) {
  ReadAcknowledgement(kCommandIpAddress, std::move(done));
}
void UnitLink::ReadRemoteBandWriteReply(CheckDone done) {
  ReadAcknowledgement(kCommandRemoteBand, std::move(done));
}

// Expected is in host order and is converted before comparing. The length check comes first and
// keeps std::equal within the four bytes received.
void UnitLink::ReadIpAddressReply(std::uint32_t expected, CheckDone done) {
  WaitReply(kReplyWaitUs, kCommandIpAddress, [this, expected, done = std::move(done)](int result) {
    if (result <= 0 || replyFrame_.DataLength() != 4) {
      done(false);
      return;
    }
    const auto bytes = NetworkOrderBytes(expected);
    done(std::equal(bytes.begin(), bytes.end(), replyFrame_.Data()));
  });
}

void UnitLink::ReadRemoteBandReply(std::uint8_t bandCode, std::uint8_t remoteCh, CheckDone done) {
  WaitReply(kReplyWaitUs, kCommandRemoteBand,
            [this, bandCode, remoteCh, done = std::move(done)](int result) {
              // Taking the pointer early is harmless: it is dereferenced only after the result and
              // length tests pass.
              const std::uint8_t* data = replyFrame_.Data();
              done(result > 0 && replyFrame_.DataLength() == 2 && data[0] == bandCode &&
                   data[1] == remoteCh);
            });
}

// Compares the three values and ignores the padding behind them, though the reply must still have
// its full length.
void UnitLink::ReadRemoteTargetReply(std::uint8_t location, std::uint8_t targetTx,
                                     std::uint8_t remoteCh, CheckDone done) {
  WaitReply(kReplyWaitUs, kCommandRemoteTarget,
            [this, location, targetTx, remoteCh, done = std::move(done)](int result) {
              const std::uint8_t* data = replyFrame_.Data();
              done(result > 0 && replyFrame_.DataLength() == kRemoteTargetLength &&
                   data[0] == location && data[1] == targetTx && data[2] == remoteCh);
            });
}

// Keeps the causes of failure apart: a result of zero or less passes through unchanged, and a
// wrong length or byte gets its own code. A good reply yields the positive result of the wait, not
// the byte.
void UnitLink::ReadSingleByteReply(std::uint8_t command, bool (*expected)(std::uint8_t),
                                   WaitDone done) {
  WaitReply(kReplyWaitUs, command, [this, expected, done = std::move(done)](int result) {
    if (result <= 0) {
      done(result);
    } else if (replyFrame_.DataLength() != 1) {
      done(kResultWrongLength);
    } else {
      done(expected(replyFrame_.Data()[0]) ? result : kResultWrongData);
    }
  });
}

void UnitLink::ReadEepromTestReply(WaitDone done) {
  ReadSingleByteReply(kCommandEepromTest, IsReplyOk, std::move(done));
}
void UnitLink::ReadFlashRomTestReply(WaitDone done) {
  ReadSingleByteReply(kCommandFlashRomTest, IsReplyOk, std::move(done));
}
void UnitLink::ReadRmModuleTestReply(WaitDone done) {
  ReadSingleByteReply(kCommandRmModuleTest, IsReplyOk, std::move(done));
}
void UnitLink::ReadPowerSourceReply(WaitDone done) {
  ReadSingleByteReply(kCommandPowerSource, IsPowerSource, std::move(done));
}

// An acknowledgement gives 1, and anything else gives the raw result. That can be positive too
// when a unit answers with another byte or length, so callers must compare with 1 rather than test
// for above zero.
void UnitLink::ReadThreeWayWriteReply(std::uint8_t command, WaitDone done) {
  WaitReply(kReplyWaitUs, command, [this, done = std::move(done)](int result) {
    const bool acknowledged =
        result > 0 && replyFrame_.DataLength() == 1 && replyFrame_.Data()[0] == kReplyOk;
    done(acknowledged ? 1 : result);
  });
}

void UnitLink::ReadCustomChWriteReply(WaitDone done) {
  ReadThreeWayWriteReply(kCommandCustomCh, std::move(done));
}
void UnitLink::ReadRemoteTargetWriteReply(WaitDone done) {
  ReadThreeWayWriteReply(kCommandRemoteTarget, std::move(done));
}

// Passes on the received byte itself, 0 to 255, and compares nothing; judging the value is left to
// the caller.
void UnitLink::ReadCustomChReply(WaitDone done) {
  WaitReply(kReplyWaitUs, kCommandCustomCh, [this, done = std::move(done)](int result) {
    if (result <= 0) {
      done(result);
    } else if (replyFrame_.DataLength() != 1) {
      done(kResultWrongLength);
    } else {
      done(replyFrame_.Data()[0]);
    }
  });
}

}  // namespace kzd

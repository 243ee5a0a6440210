/*
 * Decodes raw bytes into numbers, byte runs and receive items, and encodes datagrams back into the
 * same format. The readers share one position that only moves forward, so the order of calls
 * decides what a byte means. Running out is no error: numbers fill up with zeros, byte runs come
 * short and items turn into time-outs.
 */
#include "fuzz_input.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "wire_format.h"

namespace kzd::fuzz {

std::uint8_t FuzzInput::Byte() {
  return Empty() ? 0 : data_[at_++];
}

std::uint16_t FuzzInput::Word() {
  const std::uint8_t high = Byte();
  // The high byte is read in its own statement because the operands of | have no fixed order; 0x12
  // as the last byte gives 0x1200.
  return static_cast<std::uint16_t>((high << 8) | Byte());
}

std::uint32_t FuzzInput::Long() {
  const std::uint16_t high = Word();
  return (static_cast<std::uint32_t>(high) << 16) | Word();
}

std::vector<std::uint8_t> FuzzInput::Bytes(std::size_t count) {
  const std::size_t taken = std::min(count, data_.size() - std::min(at_, data_.size()));
  std::vector<std::uint8_t> bytes(data_.begin() + static_cast<long>(at_),
                                  data_.begin() + static_cast<long>(at_ + taken));
  at_ += taken;
  return bytes;
}

FuzzItem FuzzInput::NextItem() {
  FuzzItem item;
  if (Empty()) {
    return item;
  }
  const std::uint8_t tag = Byte();
  item.kind = FuzzItem::Kind::kDatagram;
  if (tag < kTagLongDatagram) {
    item.bytes = Bytes(tag);
  } else if (tag == kTagLongDatagram) {
    item.bytes = Bytes(Word());
  } else if (tag == kTagSocketError) {
    item.kind = FuzzItem::Kind::kSocketError;
  } else if (tag == kTagChecksummed) {
    // Well-formed as far as the sum goes, so the fuzzer reaches what lies behind the check.
    item.bytes = Bytes(Byte());
    // Makes room for the sum behind the data; the length passed next leaves that room out.
    item.bytes.resize(item.bytes.size() + kChecksumSize);
    WriteChecksum(item.bytes.data(), item.bytes.size() - kChecksumSize);
  } else if (tag == kTagReplyToPc) {
    const std::uint8_t unit = Byte() % 4;
    const std::uint8_t kind = Byte();
    const std::uint8_t command = Byte();
    const std::vector<std::uint8_t> data = Bytes(Byte());
    item.bytes = EncodeFrame(kUnitMacs[unit], kPcMac, kind, command, data);
  } else {
    // 0xF1 and the unassigned tags 0xF5 to 0xFF all land here, so no byte is an invalid tag.
    item.kind = FuzzItem::Kind::kTimeout;
  }
  return item;
}

void AppendDatagram(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> datagram) {
  // 239 bytes still fit the one-byte form; 240 are written as 0xF0 0x00 0xF0 and the data.
  if (datagram.size() < kTagLongDatagram) {
    stream.push_back(static_cast<std::uint8_t>(datagram.size()));
  } else {
    const std::size_t size = std::min<std::size_t>(datagram.size(), 0xFFFF);
    stream.insert(stream.end(), {kTagLongDatagram, static_cast<std::uint8_t>(size >> 8),
                                 static_cast<std::uint8_t>(size)});
    datagram = datagram.first(size);
  }
  stream.insert(stream.end(), datagram.begin(), datagram.end());
}

void Check(bool holds, const char* rule) {
  if (!holds) {
    std::fprintf(stderr, "fuzz: rule broken: %s\n", rule);
    std::abort();
  }
}

}  // namespace kzd::fuzz

#include "unit_texts.h"

#include <cstdio>

#include "ansi_text.h"
#include "device_list_view.h"
#include "value_names.h"

namespace kzd {

std::wstring MacText(const std::uint8_t (&mac)[kMacSize]) {
  wchar_t text[18];
  std::swprintf(text, std::size(text), L"%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  return text;
}

std::wstring DottedText(std::uint32_t networkOrder) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&networkOrder);
  wchar_t text[16];
  std::swprintf(text, std::size(text), L"%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

std::array<std::wstring, 4> DeviceInfoCells(const DeviceNode& node) {
  if (node.infoUnsupported != 0) {
    return {kUnknownText, kUnknownText, kUnknownText, kOldVersionText};
  }
  // The version is four bytes without terminator; a 0 byte ends it early.
  std::wstring version = WideFromAnsi(node.version, kVersionSize);
  if (node.newFirmware) {
    return {LocationName(node.location), TargetTxList(node.targetTx, node.location),
            RemoteChList(node.remoteCh), std::move(version)};
  }
  return {BandLocationName(node.bandCode), BandName(node.bandCode), RemoteChList(node.remoteCh),
          std::move(version)};
}

}  // namespace kzd

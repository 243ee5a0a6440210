#include "unit_texts.h"

#include "ansi_text.h"
#include "device_list_view.h"
#include "value_names.h"

namespace kzd {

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

// DeviceNode, one unit found by a search, and DeviceList, the list that owns them.
//
// A node's number is its place in the list (0, 1, 2 … in the order units answered the search)
// and also its row in the device list view. Nodes stay valid until RemoveAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire_format.h"

namespace kzd {

// An interface name and its terminator (IFNAMSIZ).
inline constexpr std::size_t kAdapterNameSize = 16;

struct DeviceNode {
  std::uint16_t number = 0;
  std::uint8_t infoUnsupported = 0;  // 1 when the unit refused kCommandDeviceInfo
  char name[kNameSize + 1]{};        // 16 bytes as the unit sent them, then always a 0 byte
  std::uint8_t unitMac[kMacSize]{};
  std::uint32_t ipAddress = 0;   // network order
  std::uint32_t subnetMask = 0;  // network order
  std::uint8_t pcMac[kMacSize]{};
  char pcAddress[16]{};
  char pcBroadcast[16]{};
  // The PC adapter the unit answered on, which every later request to it leaves through: its
  // device name (never an address label; empty when unknown) and interface index (0: unknown,
  // the routing table chooses).
  char pcAdapterName[kAdapterNameSize]{};
  int pcAdapterIndex = 0;
  std::uint8_t location = 0;
  std::uint8_t targetTx = 0;
  std::uint8_t bandCode = 0;
  std::uint8_t remoteCh = 0;
  std::uint8_t customCh = 0;
  char version[kVersionSize]{};  // not terminated
  DeviceNode* next = nullptr;    // owned by the list
  bool newFirmware = false;
};

// Newer firmware carries its radio plan as location plus Target TX flags: its version text, read
// as the decimal digits it holds (at most four, in order), is 123 or more.
bool IsNewFirmware(const char (&version)[kVersionSize]);

class DeviceList {
 public:
  DeviceList() = default;
  virtual ~DeviceList();
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  // Links a copy of the record's fields from infoUnsupported to version at the end. The new
  // node is numbered behind the last one, has no next and starts with newFirmware false.
  void Append(const DeviceNode& record);
  bool ContainsMac(std::span<const std::uint8_t, kMacSize> mac) const;
  DeviceNode* FindByMac(std::span<const std::uint8_t, kMacSize> mac) const;
  // True when two or more nodes have this address (network order).
  bool IsIpShared(std::uint32_t ipAddress) const;
  DeviceNode* Tail() const;
  // The first node with this number, or nullptr when no node has it.
  DeviceNode* NodeByNumber(std::uint16_t number) const;
  void RemoveAll();

  DeviceNode* head = nullptr;
  std::uint16_t count = 0;
};

}  // namespace kzd

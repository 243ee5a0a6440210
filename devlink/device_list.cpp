/*
 * Keeps found units in a singly linked list that owns its nodes. Append copies a record into a new
 * node and numbers it after the last one; the lookups walk from the head and return pointers into
 * the list, which RemoveAll makes invalid.
 */
#include "device_list.h"

#include <algorithm>
#include <cstring>

namespace kzd {

bool IsNewFirmware(const char (&version)[kVersionSize]) {
  int number = 0;
  for (const char ch : version) {
    if (ch >= '0' && ch <= '9') {
      // Other characters are skipped, so "1.23" gives 123 and counts as new, while "1.2" gives 12
      // and a text without digits gives 0.
      number = number * 10 + (ch - '0');
    }
  }
  return number >= 123;
}

DeviceList::~DeviceList() {
  RemoveAll();
}

void DeviceList::Append(const DeviceNode& record) {
  // Copied field by field, so that next, number and newFirmware keep their defaults instead of
  // taking the record's; a copied next would link in a node of another list.
  auto* node = new DeviceNode;
  node->infoUnsupported = record.infoUnsupported;
  std::memcpy(node->name, record.name, sizeof node->name);
  std::memcpy(node->unitMac, record.unitMac, sizeof node->unitMac);
  node->ipAddress = record.ipAddress;
  node->subnetMask = record.subnetMask;
  std::memcpy(node->pcMac, record.pcMac, sizeof node->pcMac);
  std::memcpy(node->pcAddress, record.pcAddress, sizeof node->pcAddress);
  std::memcpy(node->pcBroadcast, record.pcBroadcast, sizeof node->pcBroadcast);
  std::memcpy(node->pcAdapterName, record.pcAdapterName, sizeof node->pcAdapterName);
  node->pcAdapterIndex = record.pcAdapterIndex;
  node->location = record.location;
  node->targetTx = record.targetTx;
  node->bandCode = record.bandCode;
  node->remoteCh = record.remoteCh;
  node->customCh = record.customCh;
  std::memcpy(node->version, record.version, sizeof node->version);

  // The first node keeps its default number 0.
  if (head == nullptr) {
    head = node;
  } else {
    DeviceNode* last = Tail();
    node->number = static_cast<std::uint16_t>(last->number + 1);
    last->next = node;
  }
  ++count;
}

bool DeviceList::ContainsMac(std::span<const std::uint8_t, kMacSize> mac) const {
  return FindByMac(mac) != nullptr;
}

DeviceNode* DeviceList::FindByMac(std::span<const std::uint8_t, kMacSize> mac) const {
  for (DeviceNode* node = head; node != nullptr; node = node->next) {
    if (std::equal(mac.begin(), mac.end(), node->unitMac)) {
      return node;
    }
  }
  return nullptr;
}

bool DeviceList::IsIpShared(std::uint32_t ipAddress) const {
  int matches = 0;
  for (const DeviceNode* node = head; node != nullptr; node = node->next) {
    // The count includes the unit that holds the address, so one match means it is not shared. The
    // walk stops at the second.
    if (node->ipAddress == ipAddress && ++matches == 2) {
      return true;
    }
  }
  return false;
}

// Gives nullptr for an empty list.
DeviceNode* DeviceList::Tail() const {
  DeviceNode* node = head;
  while (node != nullptr && node->next != nullptr) {
    node = node->next;
  }
  return node;
}

DeviceNode* DeviceList::NodeByNumber(std::uint16_t number) const {
  for (DeviceNode* node = head; node != nullptr; node = node->next) {
    if (node->number == number) {
      return node;
    }
  }
  return nullptr;
}

void DeviceList::RemoveAll() {
  while (head != nullptr) {
    // The link must be read before its node is deleted.
    DeviceNode* next = head->next;
    delete head;
    head = next;
  }
  // With head null and count 0 the list can be filled again, with numbers restarting at 0.
  count = 0;
}

}  // namespace kzd

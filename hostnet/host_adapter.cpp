#include "host_adapter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "address_text.h"

namespace kzd {

namespace {

// Copies at most size - 1 characters and zero-fills the rest, so the field always ends with
// its terminator.
void CopyText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool IsLoopback(std::uint32_t addressNetOrder) {
  return (ntohl(addressNetOrder) >> 24) == 127;
}

const AdapterRecord* FindByName(const std::vector<AdapterRecord>& adapters,
                                const std::string& name) {
  const auto found = std::find_if(adapters.begin(), adapters.end(),
                                  [&name](const AdapterRecord& a) { return a.name == name; });
  return found == adapters.end() ? nullptr : &*found;
}

}  // namespace

std::string BroadcastText(const char* addressText, const char* maskText) {
  const std::uint32_t address = inet_addr(addressText);
  const std::uint32_t mask = inet_addr(maskText);
  return DottedText((address & mask) | ~mask);
}

HostAdapter::HostAdapter(UnitLink& comm, HostNetworkSource& source)
    : comm_(comm), source_(source) {}

bool HostAdapter::SelectInterface(const std::string& name, std::string& problem) {
  if (name.empty()) {
    interfaceName.clear();
    return true;
  }
  std::vector<AdapterRecord> adapters;
  if (!source_.ListAdapters(adapters)) {
    problem = "cannot list the network adapters";
    return false;
  }
  if (FindByName(adapters, name) == nullptr) {
    problem = "no network adapter named \"" + name + "\"; adapters:";
    for (const AdapterRecord& adapter : adapters) {
      problem += " " + adapter.name;
    }
    return false;
  }
  interfaceName = name;
  return true;
}

void HostAdapter::CountHostAddresses() {
  hostAddresses.clear();
  hostAddressIndex = 0;
  std::memset(hostName, 0, sizeof hostName);
  const bool named = source_.HostName(hostName, sizeof hostName);

  std::vector<AdapterRecord> adapters;
  if (!interfaceName.empty()) {
    const AdapterRecord* chosen =
        source_.ListAdapters(adapters) ? FindByName(adapters, interfaceName) : nullptr;
    if (chosen != nullptr && !chosen->addresses.empty()) {
      hostAddresses.push_back(inet_addr(chosen->addresses.front().addressText.c_str()));
    }
  } else {
    if (named) {
      for (const std::uint32_t address : source_.ResolveHost(hostName)) {
        if (!IsLoopback(address)) {
          hostAddresses.push_back(address);
        }
      }
    }
    if (hostAddresses.empty() && source_.ListAdapters(adapters)) {
      const auto usable = std::find_if(adapters.begin(), adapters.end(), [](const auto& a) {
        return a.up && !a.loopback && a.broadcast && !a.addresses.empty();
      });
      if (usable != adapters.end()) {
        hostAddresses.push_back(inet_addr(usable->addresses.front().addressText.c_str()));
      }
    }
  }
  hostAddressCount = static_cast<std::uint32_t>(hostAddresses.size());
}

bool HostAdapter::NextHostAddress() {
  if (hostAddressIndex >= hostAddressCount) {
    return false;
  }
  std::memset(hostAddressText, 0, sizeof hostAddressText);
  std::memset(hostBroadcastText, 0, sizeof hostBroadcastText);
  std::memset(hostMaskText, 0, sizeof hostMaskText);
  std::memset(hostMac, 0, sizeof hostMac);
  hostAdapterName.clear();
  hostAddress = hostAddresses[hostAddressIndex];
  ++hostAddressIndex;
  CopyText(hostAddressText, sizeof hostAddressText, DottedText(hostAddress));
  return true;
}

bool HostAdapter::FindAdapterOfAddress() {
  std::vector<AdapterRecord> adapters;
  if (!source_.ListAdapters(adapters)) {
    return false;
  }
  for (const AdapterRecord& adapter : adapters) {
    if (!interfaceName.empty() && adapter.name != interfaceName) {
      continue;
    }
    // Only an adapter's first address counts, compared as text: 192.168.0.1 is not
    // 192.168.0.10, and a second address on an adapter never matches.
    if (adapter.addresses.empty() || std::strncmp(adapter.addresses.front().addressText.c_str(),
                                                  hostAddressText, kAddressTextSize) != 0) {
      continue;
    }
    CopyText(hostMaskText, sizeof hostMaskText, adapter.addresses.front().maskText);
    std::copy(adapter.hardwareAddress.begin(), adapter.hardwareAddress.end(), hostMac);
    hostAdapterName = adapter.name;
    break;
  }
  return true;
}

void HostAdapter::ApplyHostAddress() {
  CopyText(hostBroadcastText, sizeof hostBroadcastText,
           BroadcastText(hostAddressText, hostMaskText));
  comm_.SetPcSide(hostMac, hostAddressText, hostBroadcastText);
}

bool HostAdapter::ChooseHostAddress() {
  CountHostAddresses();
  if (!NextHostAddress()) {
    return false;
  }
  // Without a matching adapter the step still goes on: the mask stays empty and the MAC zero.
  (void)FindAdapterOfAddress();
  ApplyHostAddress();
  return true;
}

bool HostAdapter::RefreshHostAdapter() {
  if (!ChooseHostAddress()) {
    return false;
  }
  // A failed open shows later as sends that fail; the search then finds nothing.
  (void)comm_.ReopenSocket();
  return true;
}

}  // namespace kzd

/*
 * Works out which IPv4 address and adapter stand for this PC and passes them to the UnitLink.
 * RefreshHostAdapter runs the whole chain: it collects candidate addresses, takes the first, looks
 * up its mask and MAC, applies them, sets the search sides and reopens the socket. The steps pass
 * their results through the public host fields, so each relies on the one before it. A name set by
 * SelectInterface is looked up afresh in every step that lists adapters, and replaces the
 * automatic choice.
 */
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

// The adapter a name pins: the adapter of that name with its first address, or the adapter
// that carries an address with that label, with that address. nullptr when none does; address
// nullptr when the adapter has no IPv4 address.
const AdapterRecord* FindByName(const std::vector<AdapterRecord>& adapters, const std::string& name,
                                const AdapterAddress** address = nullptr) {
  // The first adapter that matches wins. Within one adapter its own name goes before its labels,
  // but a label on an earlier adapter beats the name of a later one.
  for (const AdapterRecord& adapter : adapters) {
    const AdapterAddress* pinned = nullptr;
    if (adapter.name == name) {
      pinned = adapter.addresses.empty() ? nullptr : &adapter.addresses.front();
    } else {
      const auto labelled =
          std::find_if(adapter.addresses.begin(), adapter.addresses.end(),
                       [&name](const AdapterAddress& a) { return a.label == name; });
      if (labelled == adapter.addresses.end()) {
        continue;
      }
      // This and the returned adapter point into the caller's vector, so they are valid only while
      // that vector lives unchanged. When nothing matches, *address is not written, which is why
      // callers start it at nullptr.
      pinned = &*labelled;
    }
    if (address != nullptr) {
      *address = pinned;
    }
    return &adapter;
  }
  return nullptr;
}

PcSide SideOf(const AdapterRecord& adapter, const AdapterAddress& address) {
  PcSide side;
  side.adapterName = adapter.name;
  side.adapterIndex = adapter.index;
  side.mac = adapter.hardwareAddress;
  side.address = address.addressText;
  side.mask = address.maskText;
  side.broadcast = BroadcastText(address.addressText.c_str(), address.maskText.c_str());
  return side;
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
  // The lookup only validates the name; no record is kept, so the adapter may have gone or changed
  // its address by the next refresh. An adapter without an IPv4 address is accepted here, and
  // CountHostAddresses then finds nothing for it.
  if (FindByName(adapters, name) == nullptr) {
    problem = "no network adapter named \"" + name + "\"; adapters:";
    for (const AdapterRecord& adapter : adapters) {
      problem += " " + adapter.name;
      for (const AdapterAddress& address : adapter.addresses) {
        if (!address.label.empty()) {
          problem += " " + address.label;
        }
      }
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
    // A chosen name gets no fallback: if its adapter has disappeared or has no address, the list
    // stays empty and NextHostAddress returns false.
    const AdapterAddress* pinned = nullptr;
    if (source_.ListAdapters(adapters) && FindByName(adapters, interfaceName, &pinned) != nullptr &&
        pinned != nullptr) {
      hostAddresses.push_back(inet_addr(pinned->addressText.c_str()));
    }
  } else {
    // The resolver's order is kept, and ChooseHostAddress takes the first entry, so that order
    // decides which address wins.
    if (named) {
      for (const std::uint32_t address : source_.ResolveHost(hostName)) {
        if (!IsLoopback(address)) {
          hostAddresses.push_back(address);
        }
      }
    }
    // Reached when the name is unknown, does not resolve or gives only loopback addresses. At most
    // one address is added, the first one of the first usable adapter.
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
  // Clears what the previous address left behind. FindAdapterOfAddress writes these fields only on
  // a match, so without this an unmatched address would keep the old mask, MAC and adapter.
  std::memset(hostAddressText, 0, sizeof hostAddressText);
  std::memset(hostBroadcastText, 0, sizeof hostBroadcastText);
  std::memset(hostMaskText, 0, sizeof hostMaskText);
  std::memset(hostMac, 0, sizeof hostMac);
  hostAdapterName.clear();
  hostAdapterIndex = 0;
  hostAddress = hostAddresses[hostAddressIndex];
  ++hostAddressIndex;
  CopyText(hostAddressText, sizeof hostAddressText, DottedText(hostAddress));
  return true;
}

// Needs hostAddressText from NextHostAddress. True says only that the adapters could be listed;
// with no match the cleared fields stay as they are.
bool HostAdapter::FindAdapterOfAddress() {
  std::vector<AdapterRecord> adapters;
  if (!source_.ListAdapters(adapters)) {
    return false;
  }
  const AdapterAddress* pinned = nullptr;
  const AdapterRecord* pinnedAdapter =
      interfaceName.empty() ? nullptr : FindByName(adapters, interfaceName, &pinned);
  // With a name set, only the adapter it pins is considered, recognised by its place in this same
  // vector. If the name is no longer found, pinnedAdapter is nullptr and every adapter is skipped.
  for (const AdapterRecord& adapter : adapters) {
    if (!interfaceName.empty() && &adapter != pinnedAdapter) {
      continue;
    }
    // Only an adapter's first address counts (or the labelled address chosen by name),
    // compared as text: 192.168.0.1 is not 192.168.0.10, and another address never matches.
    const AdapterAddress* address =
        pinned != nullptr ? pinned
                          : (adapter.addresses.empty() ? nullptr : &adapter.addresses.front());
    if (address == nullptr ||
        std::strncmp(address->addressText.c_str(), hostAddressText, kAddressTextSize) != 0) {
      continue;
    }
    CopyText(hostMaskText, sizeof hostMaskText, address->maskText);
    std::copy(adapter.hardwareAddress.begin(), adapter.hardwareAddress.end(), hostMac);
    hostAdapterName = adapter.name;
    hostAdapterIndex = adapter.index;
    break;
  }
  return true;
}

// Run this after FindAdapterOfAddress, since the broadcast is computed from the mask found there.
// The fields are copied into a PcSide, so later changes to them reach UnitLink only through
// another call.
void HostAdapter::ApplyHostAddress() {
  CopyText(hostBroadcastText, sizeof hostBroadcastText,
           BroadcastText(hostAddressText, hostMaskText));
  PcSide side;
  side.adapterName = hostAdapterName;
  side.adapterIndex = hostAdapterIndex;
  std::copy(std::begin(hostMac), std::end(hostMac), side.mac.begin());
  side.address = hostAddressText;
  side.mask = hostMaskText;
  side.broadcast = hostBroadcastText;
  comm_.SetPcSide(side);
}

std::vector<PcSide> HostAdapter::ListSearchSides() {
  std::vector<PcSide> sides;
  std::vector<AdapterRecord> adapters;
  if (!source_.ListAdapters(adapters)) {
    return sides;
  }
  // A chosen adapter is taken as it is, without the up, loopback and broadcast tests applied
  // below, and with the labelled address if the name was a label.
  if (!interfaceName.empty()) {
    const AdapterAddress* pinned = nullptr;
    const AdapterRecord* adapter = FindByName(adapters, interfaceName, &pinned);
    if (adapter != nullptr && pinned != nullptr) {
      sides.push_back(SideOf(*adapter, *pinned));
    }
    return sides;
  }
  // Each usable adapter adds one side, built from its own record rather than the host fields, so
  // the sides do not depend on which host address was taken.
  for (const AdapterRecord& adapter : adapters) {
    if (adapter.up && !adapter.loopback && adapter.broadcast && !adapter.addresses.empty()) {
      sides.push_back(SideOf(adapter, adapter.addresses.front()));
    }
  }
  return sides;
}

// The order matters: counting resets the cursor, taking an address clears the old adapter data,
// and applying needs both address and mask. Returning early when there is no address leaves
// UnitLink with its former values.
bool HostAdapter::ChooseHostAddress() {
  CountHostAddresses();
  if (!NextHostAddress()) {
    return false;
  }
  // Without a matching adapter the step still goes on: the mask stays empty and the MAC zero.
  (void)FindAdapterOfAddress();
  ApplyHostAddress();
  comm_.SetSearchSides(ListSearchSides());
  return true;
}

// The socket is reopened only after ChooseHostAddress has given UnitLink the new PC side, since
// that holds the address to bind to.
bool HostAdapter::RefreshHostAdapter() {
  if (!ChooseHostAddress()) {
    return false;
  }
  // A failed open shows later as sends that fail; the search then finds nothing.
  (void)comm_.ReopenSocket();
  return true;
}

}  // namespace kzd

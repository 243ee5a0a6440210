#include "system_host_network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "address_text.h"

namespace kzd {

namespace {

std::uint32_t AddressOf(const sockaddr* address) {
  sockaddr_in inet{};
  std::memcpy(&inet, address, sizeof inet);
  return inet.sin_addr.s_addr;
}

// getifaddrs names an IPv4 entry after its address label ("eth0:1"); the adapter is the part
// before the colon.
std::string AdapterNameOf(const char* entryName) {
  const std::string name(entryName);
  return name.substr(0, name.find(':'));
}

}  // namespace

bool SystemHostNetwork::HostName(char* buffer, std::size_t size) {
  if (size == 0 || gethostname(buffer, size) != 0) {
    return false;
  }
  buffer[size - 1] = '\0';
  return true;
}

std::vector<std::uint32_t> SystemHostNetwork::ResolveHost(const char* name) {
  // The host-entry lookup keeps the resolver's order (the hosts file's, for names found
  // there); getaddrinfo would re-sort the addresses by its own preference rules.
  std::vector<char> scratch(4096);
  hostent entry{};
  hostent* result = nullptr;
  int lookupError = 0;
  int status;
  while ((status = gethostbyname_r(name, &entry, scratch.data(), scratch.size(), &result,
                                   &lookupError)) == ERANGE &&
         scratch.size() < (1u << 20)) {
    scratch.resize(scratch.size() * 2);
  }
  std::vector<std::uint32_t> addresses;
  if (status != 0 || result == nullptr || result->h_addrtype != AF_INET || result->h_length != 4) {
    return addresses;
  }
  for (char** item = result->h_addr_list; *item != nullptr; ++item) {
    std::uint32_t address;
    std::memcpy(&address, *item, sizeof address);
    addresses.push_back(address);
  }
  return addresses;
}

bool SystemHostNetwork::ListAdapters(std::vector<AdapterRecord>& adapters) {
  adapters.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return false;
  }
  std::map<unsigned, AdapterRecord> byIndex;
  auto recordOf = [&byIndex](const std::string& name, unsigned flags) -> AdapterRecord* {
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) {
      return nullptr;  // gone since the list was taken
    }
    AdapterRecord& record = byIndex[index];
    record.name = name;
    record.index = static_cast<int>(index);
    record.up = (flags & IFF_UP) != 0;
    record.loopback = (flags & IFF_LOOPBACK) != 0;
    record.broadcast = (flags & IFF_BROADCAST) != 0;
    return &record;
  };
  // Hardware entries come first in the list and IPv4 entries after them, each adapter's in
  // the kernel's order, so an adapter's first AF_INET entry is its first address.
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) {
      continue;
    }
    const int family = entry->ifa_addr->sa_family;
    if (family == AF_PACKET) {
      AdapterRecord* record = recordOf(entry->ifa_name, entry->ifa_flags);
      sockaddr_ll link{};
      std::memcpy(&link, entry->ifa_addr, sizeof link);
      if (record != nullptr && link.sll_halen == kMacSize) {
        std::copy_n(link.sll_addr, kMacSize, record->hardwareAddress.begin());
      }
    } else if (family == AF_INET && entry->ifa_netmask != nullptr) {
      const std::string device = AdapterNameOf(entry->ifa_name);
      AdapterRecord* record = recordOf(device, entry->ifa_flags);
      if (record != nullptr) {
        record->addresses.push_back({DottedText(AddressOf(entry->ifa_addr)),
                                     DottedText(AddressOf(entry->ifa_netmask)),
                                     device == entry->ifa_name ? "" : entry->ifa_name});
      }
    }
  }
  freeifaddrs(list);
  for (auto& [index, record] : byIndex) {
    adapters.push_back(std::move(record));
  }
  return true;
}

HostNetworkSource& RealHostNetwork() {
  static SystemHostNetwork source;
  return source;
}

}  // namespace kzd

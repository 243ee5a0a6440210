/*
 * Walks the system's interface list and returns the name of the first entry whose IPv4 address
 * matches, comparing in network order without conversion.
 */
#include "interface_lookup.h"

#include <ifaddrs.h>
#include <netinet/in.h>

namespace kzd {

std::optional<std::string> InterfaceCarryingAddress(std::uint32_t addressNetOrder) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An entry may have no address at all, and other families have another layout, so both are
    // skipped before the copy.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    sockaddr_in address{};
    __builtin_memcpy(&address, entry->ifa_addr, sizeof address);
    if (address.sin_addr.s_addr == addressNetOrder) {
      found = entry->ifa_name;
      // Leaves by break, not return, so that the list is freed; the name has already been copied
      // into the string.
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

}  // namespace kzd

#include "up_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kzd::sim {

std::vector<std::string> UpInterfaces(std::string& error) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    error = std::string("getifaddrs: ") + std::strerror(errno);
    return {};
  }
  // An interface appears once per address family and address; an interface without an IPv4
  // address still appears through its link-layer entry.
  std::vector<std::string> names;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
      continue;
    }
    const std::string name = entry->ifa_name;
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  freeifaddrs(list);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kzd::sim

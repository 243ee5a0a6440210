/*
 * Sets an interface's IPv4 address and then its mask through two ioctls on a short-lived datagram
 * socket, which carries no traffic, and reports the first failure as text.
 */
#include "interface_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kzd::sim {

namespace {

void FillAddress(ifreq& request, const std::string& interfaceName, std::uint32_t address) {
  request = ifreq{};
  // The request was zeroed above, so copying at most IFNAMSIZ - 1 characters leaves the name
  // terminated.
  std::strncpy(request.ifr_name, interfaceName.c_str(), IFNAMSIZ - 1);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(&request.ifr_addr, &in, sizeof in);
}

}  // namespace

std::string SetInterfaceAddress(const std::string& interfaceName, std::uint32_t address,
                                std::uint32_t mask) {
  // A longer name would be cut by FillAddress and could then match a different interface.
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) {
    return "no usable interface name";
  }
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0) {
    return std::string("socket: ") + std::strerror(errno);
  }
  std::string error;
  ifreq request;
  // Setting the address gives it a class-based mask and broadcast; setting the mask next
  // recomputes the broadcast from the real mask.
  FillAddress(request, interfaceName, address);
  if (ioctl(control, SIOCSIFADDR, &request) != 0) {
    error = "SIOCSIFADDR " + interfaceName + ": " + std::strerror(errno);
  } else {
    // The mask travels in the same union as the address, so the request is rebuilt.
    FillAddress(request, interfaceName, mask);
    if (ioctl(control, SIOCSIFNETMASK, &request) != 0) {
      // The new address stays in place when only this step fails.
      error = "SIOCSIFNETMASK " + interfaceName + ": " + std::strerror(errno);
    }
  }
  close(control);
  return error;
}

}  // namespace kzd::sim

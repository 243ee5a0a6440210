// The kernel's table of UDP sockets (/proc/net/udp and /proc/net/udp6), read to tell who
// holds a port: each socket's local address and port, owner and inode; the inode then leads to
// the process through the socket links in /proc/<pid>/fd.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kzd {

struct UdpSocketEntry {
  std::string localAddress;  // "0.0.0.0", "10.201.0.1", "::"
  int localPort = 0;
  unsigned uid = 0;
  unsigned long inode = 0;
};

// The sockets of one table's text; the heading and malformed lines are left out.
std::vector<UdpSocketEntry> ParseProcNetUdp(std::string_view text);

// The inode of a descriptor link's target "socket:[12345]"; 0 for anything else.
unsigned long SocketInode(std::string_view linkTarget);

}  // namespace kzd

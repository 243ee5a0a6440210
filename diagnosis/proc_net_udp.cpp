#include "proc_net_udp.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace kzd {

namespace {

// The kernel prints each 32-bit word of the address as it lies in memory, in hex: on a
// little-endian machine 127.0.0.1 reads "0100007F". Taking the word back from the hex text
// restores the bytes in network order.
std::string AddressText(const std::string& hex) {
  if (hex.size() != 8 && hex.size() != 32) {
    return "";
  }
  std::uint32_t words[4]{};
  for (std::size_t i = 0; i < hex.size() / 8; ++i) {
    char* end = nullptr;
    const std::string word = hex.substr(i * 8, 8);
    words[i] = static_cast<std::uint32_t>(std::strtoul(word.c_str(), &end, 16));
    if (*end != '\0') {
      return "";
    }
  }
  char text[INET6_ADDRSTRLEN]{};
  const int family = hex.size() == 8 ? AF_INET : AF_INET6;
  return inet_ntop(family, words, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

std::vector<UdpSocketEntry> ParseProcNetUdp(std::string_view text) {
  std::vector<UdpSocketEntry> entries;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode) ||
        slot.empty() || slot.back() != ':') {
      continue;
    }
    const std::size_t colon = local.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    UdpSocketEntry entry;
    entry.localAddress = AddressText(local.substr(0, colon));
    char* end = nullptr;
    entry.localPort = static_cast<int>(std::strtol(local.c_str() + colon + 1, &end, 16));
    const bool portRead = *end == '\0' && colon + 1 < local.size();
    entry.uid = static_cast<unsigned>(std::strtoul(uid.c_str(), &end, 10));
    const bool uidRead = *end == '\0';
    entry.inode = std::strtoul(inode.c_str(), &end, 10);
    if (entry.localAddress.empty() || !portRead || !uidRead || *end != '\0') {
      continue;
    }
    entries.push_back(entry);
  }
  return entries;
}

unsigned long SocketInode(std::string_view linkTarget) {
  constexpr std::string_view kPrefix = "socket:[";
  if (!linkTarget.starts_with(kPrefix) || !linkTarget.ends_with(']')) {
    return 0;
  }
  const std::string digits(
      linkTarget.substr(kPrefix.size(), linkTarget.size() - kPrefix.size() - 1));
  char* end = nullptr;
  const unsigned long inode = std::strtoul(digits.c_str(), &end, 10);
  return !digits.empty() && *end == '\0' ? inode : 0;
}

}  // namespace kzd

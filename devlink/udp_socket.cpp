/*
 * Sends frames to units and reads their replies over a single UDP socket. The address texts must
 * be set before Open, which builds the first destination from them. SendFrame, SendFrameAgain and
 * SendRouted meet in SendTo, which adds the checksum and the adapter's control message;
 * ReceiveFrame, TakeFrame and ReceiveRaw meet in ReadDatagram, which notes where the datagram came
 * from. A sock_ of -1 stands for a closed endpoint, on which waits and sends report failure.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace kzd {

namespace {

int ParsePort(const char* text) {
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

// The address comes in network order, the port in host order; only the port is swapped here.
sockaddr_in MakeAddress(std::uint32_t addressNetOrder, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = addressNetOrder;
  return address;
}

// The interface index of the adapter that carries this address; 0 when none does. A labelled
// address ("eth0:1") is listed under its label, which names no interface: the adapter is the
// part before the colon.
int AdapterCarrying(std::uint32_t addressNetOrder) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return 0;
  }
  int index = 0;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    if (address.sin_addr.s_addr == addressNetOrder) {
      const std::string name(entry->ifa_name);
      // A name without a colon stays whole, as find then gives npos and substr runs to the end.
      index = static_cast<int>(if_nametoindex(name.substr(0, name.find(':')).c_str()));
      break;
    }
  }
  freeifaddrs(list);
  return index;
}

void EnsureReceiveBuffer(int sock) {
  int wanted = kReceiveBufferBytes;
  // A refused request is not an error for Open; the socket then keeps the buffer size it had.
  if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted) != 0) {
    return;
  }
  int actual = 0;
  socklen_t size = sizeof actual;
  // The kernel doubles the request and caps it at rmem_max; a privileged process may exceed
  // the cap. Without the privilege the capped buffer is what we get.
  if (getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &actual, &size) == 0 && actual < wanted) {
    (void)setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
  }
}

}  // namespace

UdpSocket::UdpSocket() : destPort_(ParsePort(kUnitPortText)), localPort_(ParsePort(kPcPortText)) {}

UdpSocket::~UdpSocket() {
  Close();
}

bool UdpSocket::Open() {
  sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (sock_ < 0) {
    sock_ = -1;
    return false;
  }
  // This overwrites whatever SetDestination chose before, so a destination for one unit must be
  // set after Open.
  destAddr_ = MakeAddress(inet_addr(destAddressText_), destPort_);
  localAddr_ = MakeAddress(htonl(INADDR_ANY), localPort_);
  // Without the arrival tag a reply could not be tied to its adapter.
  const int on = 1;
  if (setsockopt(sock_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    Close();
    return false;
  }
  EnsureReceiveBuffer(sock_);
  if (bind(sock_, reinterpret_cast<const sockaddr*>(&localAddr_), sizeof localAddr_) != 0) {
    Close();
    return false;
  }
  return true;
}

void UdpSocket::Close() {
  if (sock_ >= 0) {
    (void)shutdown(sock_, SHUT_RDWR);
    (void)close(sock_);
    sock_ = -1;
  }
}

// The descriptor belongs to this object from here on, and Close or the destructor closes it.
// Nothing is bound or configured, and the destination stays as it was.
void UdpSocket::Adopt(int descriptor) {
  Close();
  sock_ = descriptor;
}

void UdpSocket::SetAddressTexts(const char* local, const char* destination) {
  std::memset(localAddressText_, 0, sizeof localAddressText_);
  std::memset(destAddressText_, 0, sizeof destAddressText_);
  std::strncpy(localAddressText_, local, sizeof localAddressText_ - 1);
  std::strncpy(destAddressText_, destination, sizeof destAddressText_ - 1);
}

// The address argument counts only in one-unit mode. A mode that is neither of the two leaves the
// destination unchanged.
bool UdpSocket::SetDestination(int mode, std::uint32_t addressNetOrder) {
  if (mode == kDestinationEveryUnit) {
    destAddr_ = MakeAddress(inet_addr(destAddressText_), destPort_);
    const int on = 1;
    // A socket that cannot broadcast is dropped; the next send then fails and says so.
    if (sock_ < 0 || setsockopt(sock_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      Close();
    }
  } else if (mode == kDestinationOneUnit) {
    destAddr_ = MakeAddress(addressNetOrder, destPort_);
  }
  return true;
}

int UdpSocket::WaitReadable(long waitUs) const {
  if (sock_ < 0) {
    return -1;
  }
  if (waitUs < 0) {
    waitUs = 0;
  }
  pollfd entry{sock_, POLLIN, 0};
  // Split into whole seconds and nanoseconds: 1500000 microseconds become 1 s and 500000000 ns.
  const timespec limit{waitUs / 1000000, (waitUs % 1000000) * 1000};
  int ready;
  do {
    ready = ppoll(&entry, 1, &limit, nullptr);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return -1;
  }
  // An error condition on the socket also counts as ready, and the read that follows then reports
  // it.
  return ready > 0 ? 1 : 0;
}

// Discards waiting datagrams until none comes within kDrainWaitUs, a read fails or the limit is
// reached.
void UdpSocket::FlushInput() {
  std::array<std::uint8_t, kReceiveBufferSize> scratch{};
  for (int drained = 0; drained < kMaxDrainedDatagrams && WaitReadable(kDrainWaitUs) == 1;
       ++drained) {
    if (recv(sock_, scratch.data(), scratch.size(), 0) < 0) {
      break;
    }
  }
}

// The adapter is looked up once here, not at each send. If the address moves to another adapter,
// this must be called again.
void UdpSocket::SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) {
  sendSource_ = addressNetOrder;
  sendAdapter_ = SendAdapterFor(adapterIndex, addressNetOrder);
}

int UdpSocket::SendFrame(std::uint8_t* frame, std::uint8_t length) {
  // Replies to earlier requests are dropped here so that they cannot pass for the answer to this
  // one. SendFrameAgain skips the drain and so keeps a reply that is already waiting.
  FlushInput();
  return SendFrameAgain(frame, length);
}

int UdpSocket::SendFrameAgain(std::uint8_t* frame, std::uint8_t length) {
  return SendTo(frame, length, destAddr_, sendAdapter_, sendSource_);
}

int UdpSocket::SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) {
  if (route.mode == kDestinationEveryUnit) {
    const int on = 1;
    // Unlike in SetDestination, a failure here costs only this send; the socket stays open for its
    // other users.
    if (sock_ < 0 || setsockopt(sock_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      return -1;
    }
  }
  const sockaddr_in destination = MakeAddress(
      route.mode == kDestinationEveryUnit ? inet_addr(destAddressText_) : route.address, destPort_);
  return SendTo(frame, length, destination, route.adapter, route.source);
}

int UdpSocket::SendTo(std::uint8_t* frame, std::uint8_t length, const sockaddr_in& destination,
                      int adapter, std::uint32_t source) {
  // The checksum goes behind the first `length` bytes, so the caller's buffer needs kChecksumSize
  // bytes of room there. A length of 19 is sent as 21 bytes.
  WriteChecksum(frame, length);
  // The count is 8 bits wide, as units expect of requests.
  const auto count = static_cast<std::uint8_t>(length + kChecksumSize);
  iovec payload{frame, count};
  sockaddr_in target = destination;
  msghdr message{};
  message.msg_name = &target;
  message.msg_namelen = sizeof target;
  message.msg_iov = &payload;
  message.msg_iovlen = 1;
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))]{};
  // Without an adapter index the source address alone still picks the adapter of a limited
  // broadcast: the one that carries it.
  const bool haveSource = source != htonl(INADDR_ANY) && source != htonl(INADDR_NONE);
  // With neither an adapter nor a usable source, no control message is attached and the kernel's
  // routing picks the way out.
  if (adapter != 0 || haveSource) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = adapter;
    info.ipi_spec_dst.s_addr = haveSource ? source : htonl(INADDR_ANY);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
  }
  const ssize_t sent = sendmsg(sock_, &message, 0);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int UdpSocket::TakeFrame(std::uint8_t* target, long /*waitUs*/) {
  return ReceiveFrame(target, 0);
}

int UdpSocket::ReceiveFrame(std::uint8_t* target, long waitUs) {
  // Clearing comes before the wait, so no bytes of an earlier, longer datagram remain behind a
  // shorter one.
  receiveBuffer_.fill(0);
  const int ready = WaitReadable(waitUs);
  if (ready < 0) {
    return kResultSocketError;
  }
  if (ready == 0) {
    return kResultTimeout;
  }
  const ssize_t received = ReadDatagram(receiveBuffer_);
  // A failed read is passed on as -1, leaving JudgeReceivedDatagram to choose the result code for
  // it.
  return JudgeReceivedDatagram(receiveBuffer_, received < 0 ? -1 : static_cast<int>(received),
                               target);
}

int UdpSocket::ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) {
  buffer.fill(0);
  const int ready = WaitReadable(0);
  // On time-out or a failed wait `adapter` keeps the caller's value; it is written only once a
  // read was tried.
  if (ready <= 0) {
    return ready < 0 ? kResultSocketError : kResultTimeout;
  }
  const ssize_t received = ReadDatagram(buffer);
  adapter = arrivalAdapter_;
  return received < 0 ? kResultSocketError : static_cast<int>(received);
}

ssize_t UdpSocket::ReadDatagram(std::span<std::uint8_t> buffer) {
  iovec payload{buffer.data(), buffer.size()};
  alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))]{};
  msghdr message{};
  message.msg_name = &localAddr_;
  message.msg_namelen = sizeof localAddr_;
  message.msg_iov = &payload;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // A datagram longer than `buffer` is cut to fit, and the count returned is that of the bytes
  // kept.
  const ssize_t received = recvmsg(sock_, &message, 0);
  // Reset before the headers are searched, so a failed or untagged read cannot leave the previous
  // datagram's adapter in place.
  arrivalAdapter_ = 0;
  for (cmsghdr* header = received < 0 ? nullptr : CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      arrivalAdapter_ = info.ipi_ifindex;
    }
  }
  return received;
}

int SendAdapterFor(int adapterIndex, std::uint32_t addressNetOrder) {
  const bool haveSource =
      addressNetOrder != htonl(INADDR_ANY) && addressNetOrder != htonl(INADDR_NONE);
  return adapterIndex != 0 || !haveSource ? adapterIndex : AdapterCarrying(addressNetOrder);
}

}  // namespace kzd

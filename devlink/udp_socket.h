// UdpSocket: the one UDP endpoint through which the tool talks to every unit.
//
// It binds the PC-side port 51310 and sends requests to port 51311 of one unit or of every
// unit (255.255.255.255). Units broadcast their replies, and a socket bound to an adapter's own
// address does not receive those, so the socket is bound to 0.0.0.0. One socket serves every
// adapter of the PC and needs no privilege: each send names its adapter in an IP_PKTINFO
// control message (which sends even the limited broadcast out of that adapter alone), and
// IP_PKTINFO on receive tags every datagram with the adapter it came in on. Address labels
// ("eth0:1") play no part, as only interface indexes are used.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <span>

#include "datagram_port.h"
#include "frame_endpoint.h"
#include "wire_format.h"

namespace kzd {

inline constexpr std::size_t kAddressTextSize = 16;
// Enough for a burst of replies from 254 units answering one broadcast at once.
inline constexpr int kReceiveBufferBytes = 1 << 20;
// The drain before a send stops after this many datagrams, more than a full receive buffer of
// unit replies. Under a flood that arrives as fast as it is read, draining "until nothing is
// waiting" would never end and the send (and the GUI thread) would hang; what is left over is
// judged and skipped by the reply wait like any unrelated frame.
inline constexpr int kMaxDrainedDatagrams = 4096;

// The adapter that sends from this PC address leave through: `adapterIndex` when known, else
// the one carrying the address. A PC side known only by its address still sends through its
// adapter, so a unit in another subnet is reached on the link as the side's other requests are.
int SendAdapterFor(int adapterIndex, std::uint32_t addressNetOrder);

class UdpSocket final : public FrameEndpoint, public DatagramPort {
 public:
  UdpSocket();
  ~UdpSocket() override;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates the socket and binds the wildcard address on the PC port. False leaves no socket.
  bool Open();
  void Close();
  bool IsOpen() const { return sock_ >= 0; }

  // The PC address text and the one SetDestination's every-unit mode sends to; copied, cut
  // to fit.
  void SetAddressTexts(const char* local, const char* destination);

  int SendFrame(std::uint8_t* frame, std::uint8_t length) override;
  int SendFrameAgain(std::uint8_t* frame, std::uint8_t length) override;
  void SetSendAdapter(int adapterIndex, std::uint32_t addressNetOrder) override;
  int ArrivalAdapter() const override { return arrivalAdapter_; }
  // Takes a waiting datagram without waiting; the link does its waiting on its deadline timer.
  int TakeFrame(std::uint8_t* target, long waitUs) override;
  void FlushInput() override;
  bool SetDestination(int mode, std::uint32_t addressNetOrder) override;
  int ReadableDescriptor() const override { return sock_; }

  // The shared-socket side: sends to a route of its own without touching this socket's
  // destination or adapter, and reads datagrams raw for a demultiplexer.
  int SendRouted(std::uint8_t* frame, std::uint8_t length, const DatagramRoute& route) override;
  int ReceiveRaw(std::array<std::uint8_t, kReceiveBufferSize>& buffer, int& adapter) override;
  int Descriptor() const override { return sock_; }

  // Waits at most waitUs for one datagram and judges it (JudgeReceivedDatagram): the received
  // count, -1 when waiting failed, -2 on time-out, -3 for a bad frame.
  int ReceiveFrame(std::uint8_t* target, long waitUs);

  // Takes over an open datagram descriptor in place of its own (closed first), as for one end
  // of a socket pair.
  void Adopt(int descriptor);

  // The PC address text (kept for the record; the socket binds the wildcard address), the
  // every-unit address text, the ports, and the destination of the next send.
  const char* LocalAddressText() const { return localAddressText_; }
  const char* DestAddressText() const { return destAddressText_; }
  int LocalPort() const { return localPort_; }
  int DestPort() const { return destPort_; }
  const sockaddr_in& DestAddr() const { return destAddr_; }

 private:
  // Waits until the socket is readable: 1 ready, 0 nothing within waitUs, -1 failure.
  int WaitReadable(long waitUs) const;
  // Sends with IP_PKTINFO naming the adapter and source, when there are any.
  int SendTo(std::uint8_t* frame, std::uint8_t length, const sockaddr_in& destination, int adapter,
             std::uint32_t source);
  // Reads one waiting datagram into `buffer`, noting its sender and arrival adapter.
  ssize_t ReadDatagram(std::span<std::uint8_t> buffer);

  // The socket descriptor; -1 when there is none (0 is a valid descriptor on POSIX).
  int sock_ = -1;
  // The bound address; afterwards also receives the source of every datagram read.
  sockaddr_in localAddr_{};
  int sendAdapter_ = 0;
  std::uint32_t sendSource_ = 0;  // network order
  int arrivalAdapter_ = 0;
  sockaddr_in destAddr_{};
  char destAddressText_[kAddressTextSize]{};
  char localAddressText_[kAddressTextSize]{};
  int destPort_ = 0;
  int localPort_ = 0;
  std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer_{};
};

}  // namespace kzd

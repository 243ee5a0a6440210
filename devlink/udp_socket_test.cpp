// Real datagrams through UdpSocket, inside a private network namespace with loopback only.
#include "udp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "private_network.h"
#include "sync_link.h"
#include "unit_link.h"

namespace kzd {
namespace {

const std::array<std::uint8_t, kMacSize> kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::array<std::uint8_t, kMacSize> kUnit = {0x02, 0x00, 0x00, 0x01, 0x02, 0x03};

// A plain socket standing in for a unit on 127.0.0.1:51311.
class UnitPeer {
 public:
  UnitPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Address("0.0.0.0", kUnitPort);
    // The outcome is only stored, so a test that depends on the unit port has to assert bound()
    // itself.
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Two seconds without a datagram end Receive with an empty vector, so a lost request fails the
    // test instead of hanging it.
    timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~UnitPeer() { close(fd_); }

  static sockaddr_in Address(const char* text, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(text);
    return address;
  }

  // A failed or timed-out read gives an empty vector, so callers check the size before they index
  // into it.
  std::vector<std::uint8_t> Receive(sockaddr_in* from) {
    std::vector<std::uint8_t> buffer(512);
    socklen_t size = sizeof *from;
    const ssize_t n =
        recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(from), &size);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
  }

  // ASSERT_EQ leaves only this helper when it fails; the calling test is marked as failed but runs
  // on.
  void SendTo(const std::vector<std::uint8_t>& bytes, const char* address) {
    sockaddr_in to = Address(address, kPcPort);
    ASSERT_EQ(
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
        static_cast<ssize_t>(bytes.size()));
  }

  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class UdpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A non-empty text is the reason the network could not be entered. Skipping in SetUp keeps the
    // test body from running, so the fixed ports are not bound outside the private network.
    const std::string why = test::EnterPrivateNetwork();
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
  }

  // Has to run before Open, which turns the destination text into the first destination address.
  static void Configure(UdpSocket& socket) {
    socket.SetAddressTexts("127.0.0.1", kEveryUnitAddressText);
  }
};

TEST_F(UdpSocketTest, RequestReachesTheUnitPortAndTheReplyIsReceived) {
  UnitPeer unit;
  ASSERT_TRUE(unit.bound());
  test::SyncLink comm;
  comm.WaitOnSocket();
  comm.SetPcSide(kPc, "127.0.0.1", "");
  ASSERT_TRUE(comm.ReopenSocket());

  comm.Endpoint().SetDestination(kDestinationOneUnit, inet_addr("127.0.0.1"));
  const std::uint8_t filler[] = {kRequestFiller};
  CommPacket frame;
  frame.SetHeader(kPc, kUnit, kKindWrite, kCommandLedBlink, 0);
  frame.SetData(filler);
  // The 19 bytes passed in grow by the two checksum bytes that SendTo appends, hence 21.
  ASSERT_EQ(comm.Endpoint().SendFrame(frame.data(), 19), 21);

  sockaddr_in from{};
  const auto request = unit.Receive(&from);
  ASSERT_EQ(request.size(), 21u);
  // The source port shows that the request left through the bound PC port, where the unit's reply
  // is expected.
  EXPECT_EQ(ntohs(from.sin_port), kPcPort);
  EXPECT_EQ(request[kOffsetCommand], kCommandLedBlink);
  // The checksum is verified over the same 19 bytes it was computed from.
  EXPECT_TRUE(VerifyChecksum(request.data(), 19));

  const std::uint8_t ok[] = {kReplyOk};
  unit.SendTo(EncodeFrame(kUnit, kPc, kKindAccepted, kCommandLedBlink, ok), "127.0.0.1");
  EXPECT_EQ(comm.WaitReply(kReplyWaitUs, kCommandLedBlink), 21);
  EXPECT_EQ(comm.LastReply().Data()[0], kReplyOk);
}

TEST_F(UdpSocketTest, SendDrainsStaleInputFirst) {
  UnitPeer unit;
  UdpSocket socket;
  Configure(socket);
  ASSERT_TRUE(socket.Open());
  const std::uint8_t ok[] = {kReplyOk};
  unit.SendTo(EncodeFrame(kUnit, kPc, kKindAccepted, kCommandName, ok), "127.0.0.1");
  // Gives the stale reply time to be queued on the socket, so that the drain has something to
  // remove.
  usleep(20000);

  socket.SetDestination(kDestinationOneUnit, inet_addr("127.0.0.1"));
  CommPacket request;
  request.SetHeader(kPc, kUnit, kKindRead, kCommandIpAddress, 0);
  request.SetData(ok);
  ASSERT_EQ(socket.SendFrame(request.data(), 19), 21);
  std::array<std::uint8_t, kFrameBufferSize> target{};
  // A wait of 0 only looks at what is queued. The time-out shows that SendFrame removed the stale
  // reply, which would otherwise have been returned here.
  EXPECT_EQ(socket.ReceiveFrame(target.data(), 0), kResultTimeout);
}

// A flood arriving as fast as it is read must not hold the send forever: the drain stops after
// a bounded number of datagrams and the rest stay for the reply wait to skip.
TEST_F(UdpSocketTest, TheDrainBeforeASendIsBounded) {
  UnitPeer unit;
  UdpSocket socket;
  Configure(socket);
  ASSERT_TRUE(socket.Open());
  const int room = 32 << 20;
  // The buffer is enlarged so that it holds the whole flood. Datagrams dropped by the kernel would
  // lower the count left at the end and fail the test for the wrong reason.
  ASSERT_EQ(setsockopt(socket.ReadableDescriptor(), SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room),
            0);
  const std::uint8_t ok[] = {kReplyOk};
  const std::vector<std::uint8_t> stale = EncodeFrame(kUnit, kPc, kKindAccepted, kCommandName, ok);
  // 4096 + 10 = 4106 datagrams are queued; the drain takes 4096 of them and 10 must remain.
  for (int i = 0; i < kMaxDrainedDatagrams + 10; ++i) {
    unit.SendTo(stale, "127.0.0.1");
  }
  usleep(20000);

  socket.FlushInput();
  std::array<std::uint8_t, kFrameBufferSize> target{};
  int left = 0;
  // Each stale frame is valid and gives a positive count; the time-out code is negative and ends
  // the loop once the queue is empty.
  while (socket.ReceiveFrame(target.data(), 0) > 0) {
    ++left;
  }
  EXPECT_EQ(left, 10);
}

TEST_F(UdpSocketTest, PollWithNothingPendingReturnsAtOnceAndWaitsAreBounded) {
  UdpSocket socket;
  Configure(socket);
  ASSERT_TRUE(socket.Open());
  std::array<std::uint8_t, kFrameBufferSize> target{};
  // Bounds are shares of the wait, not fixed times: a loaded machine may hold the thread for
  // tens of milliseconds anywhere, but not for half of this wait on a poll.
  constexpr std::chrono::microseconds kWait(200000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.ReceiveFrame(target.data(), kWait.count()), kResultTimeout);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The wait must last its full 200 ms and stay under 1 s, while the poll with a wait of 0 below
  // must return within 100 ms.
  EXPECT_GE(waited, kWait);
  EXPECT_LT(waited, 5 * kWait);  // it ends with its own wait
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(socket.ReceiveFrame(target.data(), 0), kResultTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWait / 2);
}

TEST_F(UdpSocketTest, BadAndOversizeDatagramsAreRejected) {
  UnitPeer unit;
  UdpSocket socket;
  Configure(socket);
  ASSERT_TRUE(socket.Open());
  std::array<std::uint8_t, kFrameBufferSize> target{};
  const std::uint8_t ok[] = {kReplyOk};
  auto bad = EncodeFrame(kUnit, kPc, kKindAccepted, kCommandName, ok);
  // One flipped bit in the last byte, which is part of the checksum, is enough to make the frame
  // fail.
  bad.back() ^= 1;
  unit.SendTo(bad, "127.0.0.1");
  EXPECT_EQ(socket.ReceiveFrame(target.data(), 500000), kResultChecksum);
  // A datagram longer than the receive buffer is cut at 256 bytes and cannot verify.
  unit.SendTo(std::vector<std::uint8_t>(400, 0xAB), "127.0.0.1");
  EXPECT_EQ(socket.ReceiveFrame(target.data(), 500000), kResultChecksum);
  // The rejected bytes are still copied to the target, but only as many as the receive buffer
  // holds. The untouched zero behind them shows that nothing was written past that length.
  EXPECT_EQ(target[kReceiveBufferSize - 1], 0xAB);
  EXPECT_EQ(target[kReceiveBufferSize], 0);
}

TEST_F(UdpSocketTest, OpenFailsWhileAnotherSocketHoldsThePcPort) {
  UnitPeer holder;  // bound to the unit port; take the PC port with another plain socket
  const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = UnitPeer::Address("0.0.0.0", kPcPort);
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  UdpSocket socket;
  Configure(socket);
  // The socket itself is created and only bind fails, so Open must close it again for IsOpen to be
  // false.
  EXPECT_FALSE(socket.Open());
  EXPECT_FALSE(socket.IsOpen());
  socket.Close();  // no socket: nothing happens
  close(other);
  // The failed attempt leaves the object usable: the same socket opens once the port is free.
  EXPECT_TRUE(socket.Open());
}

TEST_F(UdpSocketTest, SecondEndpointOnTheSameAdapterCannotOpen) {
  UdpSocket first;
  UdpSocket second;
  Configure(first);
  Configure(second);
  ASSERT_TRUE(first.Open());
  // Open sets no address reuse option, so a second bind to the same port is refused until the
  // first socket is closed.
  EXPECT_FALSE(second.Open());
  first.Close();
  EXPECT_TRUE(second.Open());
}

TEST_F(UdpSocketTest, WithoutASocketSendsFailAndWaitsReportSocketError) {
  UdpSocket socket;
  Configure(socket);
  socket.SetDestination(kDestinationEveryUnit, 0);  // broadcast switch fails: no socket
  CommPacket request;
  request.SetHeader(kPc, kEveryUnitMac, kKindRead, kCommandSearch, 1);
  // The drain inside SendFrame ends at once, as the wait fails without a descriptor, and sendmsg
  // then fails on -1.
  EXPECT_EQ(socket.SendFrame(request.data(), 19), -1);
  std::array<std::uint8_t, kFrameBufferSize> target{};
  EXPECT_EQ(socket.ReceiveFrame(target.data(), 0), kResultSocketError);
}

TEST_F(UdpSocketTest, DestinationModes) {
  UdpSocket socket;
  Configure(socket);
  ASSERT_TRUE(socket.Open());
  // The address passed here must be ignored: every-unit mode takes its destination from the
  // configured text.
  EXPECT_TRUE(socket.SetDestination(kDestinationEveryUnit, inet_addr("127.0.0.9")));
  EXPECT_EQ(socket.DestAddr().sin_addr.s_addr, inet_addr("255.255.255.255"));
  EXPECT_EQ(ntohs(socket.DestAddr().sin_port), kUnitPort);
  EXPECT_TRUE(socket.IsOpen());
  // The option is read back from the kernel, since the destination alone would not show that
  // broadcasting was enabled.
  int broadcast = 0;
  socklen_t size = sizeof broadcast;
  ASSERT_EQ(getsockopt(socket.ReadableDescriptor(), SOL_SOCKET, SO_BROADCAST, &broadcast, &size),
            0);
  EXPECT_EQ(broadcast, 1);

  EXPECT_TRUE(socket.SetDestination(kDestinationOneUnit, inet_addr("192.168.0.20")));
  EXPECT_EQ(socket.DestAddr().sin_addr.s_addr, inet_addr("192.168.0.20"));
  EXPECT_EQ(ntohs(socket.DestAddr().sin_port), kUnitPort);

  // 1 is neither of the two modes, so the call still returns true and the earlier destination must
  // survive.
  EXPECT_TRUE(socket.SetDestination(1, inet_addr("10.1.1.1")));
  EXPECT_EQ(socket.DestAddr().sin_addr.s_addr, inet_addr("192.168.0.20"));
}

}  // namespace
}  // namespace kzd

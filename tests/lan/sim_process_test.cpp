// The kzd01-sim process on loopback in a private network namespace: unicast replies, delayed
// replies, hostile datagrams on the real socket, the state file and a clean stop. And the
// interface it broadcasts on when none is named, in namespaces with one, two or no interfaces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "private_network.h"
#include "run_program.h"
#include "test_lan.h"
#include "unit_file.h"
#include "unit_link.h"
#include "wire_format.h"

namespace kzd {
namespace {

const sim::Mac kPc = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const sim::Mac kSlowUnit = {0x00, 0x00, 0x5E, 0x00, 0x53, 0x09};

// One unit from the file that answers 150 ms late, one generated that answers at once.
constexpr const char* kUnitFile = R"([{"mac": "00:00:5E:00:53:09", "ip": "127.0.0.9",
  "faults": {"replyDelayMs": 150}}])";

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SimProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = test::EnterPrivateNetwork();
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    dir = std::filesystem::temp_directory_path() / ("kzd-sim-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "units.json") << kUnitFile;
    stateFile = (dir / "state.json").string();

    pc = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = Loopback(kPcPort);
    ASSERT_EQ(bind(pc, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    const timeval limit{1, 0};
    setsockopt(pc, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    sim = std::make_unique<test::StartedProgram>(
        test::ProgramCall{KZD_SIM_BINARY,
                          {"--file", (dir / "units.json").string(), "--units", "1", "--first-ip",
                           "127.0.0.10", "--reply", "unicast", "--state-file", stateFile}});
    ASSERT_GT(sim->Pid(), 0);
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(stateFile) && std::chrono::steady_clock::now() < ready) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(stateFile)) << "kzd01-sim did not start";
  }

  void TearDown() override {
    sim.reset();
    if (pc >= 0) {
      close(pc);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  void Send(const std::vector<std::uint8_t>& bytes) {
    const sockaddr_in unit = Loopback(kUnitPort);
    ASSERT_EQ(sendto(pc, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&unit),
                     sizeof unit),
              static_cast<ssize_t>(bytes.size()));
  }

  // The next datagram, or an empty one after a second of silence.
  std::vector<std::uint8_t> Receive() {
    std::vector<std::uint8_t> buffer(512);
    const ssize_t n = recv(pc, buffer.data(), buffer.size(), 0);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
  }

  static sim::Mac Sender(const std::vector<std::uint8_t>& frame) {
    sim::Mac mac{};
    std::copy_n(frame.begin() + kOffsetSenderMac, kMacSize, mac.begin());
    return mac;
  }

  std::filesystem::path dir;
  std::string stateFile;
  int pc = -1;
  std::unique_ptr<test::StartedProgram> sim;
};

TEST_F(SimProcessTest, AnswersByUnicastSurvivesHostileDatagramsAndStopsCleanly) {
  const std::vector<std::uint8_t> search =
      EncodeFrame(kPc, kEveryUnitMac, kKindRead, kCommandSearch, std::vector<std::uint8_t>{0xFF});
  auto badSum = search;
  badSum.back() ^= 1;
  Send({0x04});
  Send(std::vector<std::uint8_t>(3000, 0xFF));
  Send(badSum);
  Send(search);

  const auto sent = std::chrono::steady_clock::now();
  const std::vector<std::uint8_t> first = Receive();
  const std::vector<std::uint8_t> second = Receive();
  const auto late = std::chrono::steady_clock::now() - sent;
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // Only the search was answered: the generated unit at once, the slow one after its delay.
  EXPECT_NE(Sender(first), kSlowUnit);
  EXPECT_EQ(Sender(second), kSlowUnit);
  EXPECT_GE(late, std::chrono::milliseconds(150));
  EXPECT_TRUE(VerifyChecksum(second.data(), second.size() - kChecksumSize));

  // The state file holds a write by the time its acknowledgement has arrived.
  Send(EncodeFrame(kPc, Sender(first), kKindWrite, kCommandLedBlink,
                   std::vector<std::uint8_t>{0xFF}));
  ASSERT_FALSE(Receive().empty());
  sim::UnitFile state;
  std::string error;
  ASSERT_TRUE(sim::ParseUnitFile(ReadWholeFile(stateFile), state, error)) << error;
  ASSERT_EQ(state.units.size(), 2u);
  EXPECT_EQ(state.units[1].first.ledBlinks, 1u);
  EXPECT_EQ(state.units[0].second.replyDelayMs, 150);

  kill(sim->Pid(), SIGTERM);
  ASSERT_TRUE(sim->WaitFor(10));
  const test::ProgramResult ended = sim->Result();
  EXPECT_TRUE(ended.signal == 0 && ended.exitCode == 0) << ended.exitCode << ended.err;
}

// The unit host has eth0 up and a second interface that is down: the simulator takes eth0
// by itself and its broadcast replies reach the PC.
TEST(SimInterfaceChoice, WithoutInterfaceItTakesTheOnlyOneUp) {
  test::TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(test::RunIp("-n " + lan.Prefix() + "-u1 link add kzddown0 type veth peer kzddown1"),
            "");
  ASSERT_EQ(lan.StartSim(0, "", {"--units", "3", "--first-ip", "10.201.0.21"},
                         /*moveAddress=*/false, /*interfaceName=*/""),
            "");
  EXPECT_NE(lan.SimLog(0).find("3 units on UDP port 51311 on eth0"), std::string::npos)
      << lan.SimLog(0);

  ASSERT_EQ(lan.EnterPc(), "");
  UnitLink comm;
  comm.SetPcSide(kPc, lan.PcAddress().c_str(), "");
  ASSERT_TRUE(comm.ReopenSocket());
  ASSERT_TRUE(comm.SendSearch());
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (comm.Devices().count < 3 && std::chrono::steady_clock::now() < limit) {
    comm.ReadSearchReply();
  }
  EXPECT_EQ(comm.Devices().count, 3);
}

// With no interface or several up, the simulator cannot know where the PC is: it says which
// to name and exits 2 instead of running deaf.
TEST(SimInterfaceChoice, WithNoneOrSeveralUpItAsksForOneAndExits) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to create network namespaces";
  }
  struct Case {
    const char* tag;
    bool pairUp;                     // a veth pair besides lo, both ends up
    std::vector<std::string> named;  // what the message must name
  };
  const Case cases[] = {
      {"none", false, {"no network interface is up besides loopback", "--interface"}},
      {"two", true, {"(kzdone0, kzdtwo0)", "--interface"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    test::PeerNamespace space(std::string("sim-") + c.tag);
    ASSERT_EQ(space.Error(), "");
    // A pair that is down does not count either.
    ASSERT_EQ(space.RunIp("link add kzdone0 type veth peer kzdtwo0"), "");
    if (c.pairUp) {
      ASSERT_EQ(space.RunIp("link set kzdone0 up"), "");
      ASSERT_EQ(space.RunIp("link set kzdtwo0 up"), "");
    }
    // A simulator that ran on deaf would be stopped by the time limit (exit 124).
    const test::ProgramResult run = test::RunProgram(
        "timeout", {"5", "ip", "netns", "exec", space.Name(), KZD_SIM_BINARY, "--units", "3"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    for (const std::string& text : c.named) {
      EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace kzd

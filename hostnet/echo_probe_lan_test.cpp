// ProbeAddress on a real segment: this process's private namespace is the PC (10.0.0.1), a
// second namespace at the far end of a veth pair is a unit (10.0.0.2) and also routes to a
// subnet it cannot reach (10.9.0.0/24). Both ICMP socket kinds are exercised by switching the
// namespace's ping_group_range.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <vector>

#include "echo_helper.h"
#include "echo_probe.h"
#include "fake_deadline.h"
#include "poll_loop.h"
#include "private_network.h"
#include "run_program.h"
#include "test_names.h"

namespace kzd {
namespace {

using std::chrono::milliseconds;

// One probe, waited for on a poll loop of its own.
int ProbeAddress(std::uint32_t addressNetOrder) {
  PollLoop loop;
  int result = 2;
  kzd::ProbeAddress(addressNetOrder, loop, [&result](int probed) { result = probed; });
  loop.Run();
  return result;
}

bool WritePingGroupRange(const char* range) {
  std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
  file << range;
  file.close();
  return !file.fail();
}

class EchoProbeLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = test::EnterPrivateHost("kzd-pc", "127.0.0.1 localhost\n");
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    unit_ = std::make_unique<test::PeerNamespace>("probe-unit");
    ASSERT_EQ(unit_->Error(), "");
    for (const char* command :
         {"link add pc0 type veth peer name unit0", "addr add 10.0.0.1/24 brd + dev pc0",
          "link set pc0 up", "route add 10.9.0.0/24 via 10.0.0.2"}) {
      ASSERT_EQ(test::RunIp(command), "");
    }
    ASSERT_EQ(test::RunIp("link set unit0 netns " + unit_->Name()), "");
    for (const char* command : {"addr add 10.0.0.2/24 brd + dev unit0", "link set unit0 up",
                                "route add unreachable 10.9.0.0/24"}) {
      ASSERT_EQ(unit_->RunIp(command), "");
    }
    ASSERT_EQ(test::RunIp("netns exec " + unit_->Name() + " sysctl -qw net.ipv4.ip_forward=1"), "");
  }

  std::unique_ptr<test::PeerNamespace> unit_;
};

struct ProbeCase {
  const char* title;
  const char* address;
  int result;
  bool waitsItOut;  // true: only the whole wait tells; false: settled long before it
};

void ExpectProbeResults() {
  const ProbeCase cases[] = {
      {.title = "the unit answers",
       .address = "10.0.0.2",
       .result = kProbeInUse,
       .waitsItOut = false},
      {.title = "nobody answers", .address = "10.0.0.77", .result = kProbeFree, .waitsItOut = true},
      {.title = "the PC itself answers",
       .address = "10.0.0.1",
       .result = kProbeInUse,
       .waitsItOut = false},
      {.title = "limited broadcast",
       .address = "255.255.255.255",
       .result = kProbeImpossible,
       .waitsItOut = false},
      {.title = "no route", .address = "198.51.100.7", .result = kProbeFree, .waitsItOut = false},
      {.title = "router reports unreachable",
       .address = "10.9.0.7",
       .result = kProbeFree,
       .waitsItOut = false},
      {.title = "subnet broadcast cannot be judged",
       .address = "10.0.0.255",
       .result = kProbeInUse,
       .waitsItOut = false},
  };
  // Times are shares of the probe's wait, so a loaded machine that holds the thread for tens
  // of milliseconds does not fail them: an answer or an error settles a probe in well under
  // half of it, silence only at its end.
  const milliseconds wait(kProbeWaitMs);
  for (const ProbeCase& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeAddress(inet_addr(c.address)), c.result) << c.title;
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.waitsItOut) {
      EXPECT_GE(took, wait - milliseconds(50)) << c.title;
      EXPECT_LT(took, 2 * wait) << c.title;
    } else {
      EXPECT_LT(took, wait / 2) << c.title;
    }
  }

  // All at once through one socket: each answer reaches its own probe, none is lost to
  // another, and the whole lot takes one wait, however many are silent.
  std::vector<std::uint32_t> addresses;
  for (const ProbeCase& c : cases) {
    addresses.push_back(inet_addr(c.address));
  }
  addresses.push_back(inet_addr("10.0.0.78"));  // a second silent one
  PollLoop loop;
  std::vector<int> results;
  const auto start = std::chrono::steady_clock::now();
  kzd::ProbeAddresses(addresses, loop, [&results](std::vector<int> probed) { results = probed; });
  loop.Run();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(results.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(results[i], cases[i].result) << "together: " << cases[i].title;
  }
  EXPECT_EQ(results.back(), kProbeFree);
  EXPECT_GE(took, wait - milliseconds(50));
  EXPECT_LT(took, wait * 3 / 2);  // two silent addresses one after the other take two
}

TEST_F(EchoProbeLanTest, ThroughAPingSocket) {
  ASSERT_TRUE(WritePingGroupRange("0 2147483647"));
  ASSERT_EQ(EchoSocket().Kind(), EchoSocketKind::kPing);
  ExpectProbeResults();
}

TEST_F(EchoProbeLanTest, ThroughARawSocket) {
  ASSERT_TRUE(WritePingGroupRange("1 0"));
  EchoSocket echo;
  ASSERT_TRUE(echo.IsOpen());
  ASSERT_EQ(echo.Kind(), EchoSocketKind::kRaw);
  ExpectProbeResults();
}

// The second runs out while the unit's answer already waits on the socket, unseen: on a loaded
// machine the timer can fire before the descriptor is reported readable. The answer counts.
TEST_F(EchoProbeLanTest, AnAnswerWaitingWhenTheSecondIsUpCounts) {
  for (const char* range : {"0 2147483647", "1 0"}) {
    SCOPED_TRACE(range);
    ASSERT_TRUE(WritePingGroupRange(range));
    test::FakeDeadline deadline;
    std::optional<int> result;
    kzd::ProbeAddress(inet_addr("10.0.0.2"), deadline, [&result](int probed) { result = probed; });
    ASSERT_TRUE(deadline.Armed());
    pollfd waiting{deadline.Descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 2000), 1) << "the unit did not answer";
    EXPECT_FALSE(result.has_value());
    deadline.Expire();
    EXPECT_EQ(result, kProbeInUse);
  }
}

// Drops CAP_NET_RAW from the calling process for good.
bool DropRawSocketCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  const unsigned bit = 1u << (CAP_NET_RAW % 32);
  data[CAP_NET_RAW / 32].effective &= ~bit;
  data[CAP_NET_RAW / 32].permitted &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

// Probes `addresses` through `helper`, waited for on a poll loop of its own.
std::vector<int> ProbeVia(const std::string& helper, const std::vector<std::uint32_t>& addresses) {
  PollLoop loop;
  std::vector<int> results;
  kzd::ProbeAddressesVia(helper, addresses, loop,
                         [&results](std::vector<int> probed) { results = probed; });
  loop.Run();
  return results;
}

// An ordinary user, not admitted to ping sockets, holding no capability: the probe runs in
// the helper, which carries cap_net_raw as a file capability. Without it, it cannot be made.
TEST_F(EchoProbeLanTest, AnOrdinaryUserProbesThroughTheHelper) {
  ASSERT_TRUE(WritePingGroupRange("1 0"));
  const test::ReachableCopy capable(KZD_ECHO_HELPER_BUILT);
  const test::ReachableCopy plain(KZD_ECHO_HELPER_BUILT);
  ASSERT_FALSE(capable.Path().empty());
  ASSERT_FALSE(plain.Path().empty());
  if (system(("setcap cap_net_raw+ep " + capable.Path() + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "setcap is missing (apt-get install libcap2-bin)";
  }
  const std::vector<std::uint32_t> addresses = {inet_addr("10.0.0.2"), inet_addr("10.0.0.77"),
                                                inet_addr("10.9.0.7"),
                                                inet_addr("255.255.255.255")};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr gid_t kNogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(65534) != 0) {
      _exit(100);
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if ((line.starts_with("CapPrm:") || line.starts_with("CapEff:")) &&
          line.find("0000000000000000") == std::string::npos) {
        _exit(101);  // the test would prove nothing
      }
    }
    if (EchoSocket().IsOpen()) {
      _exit(102);
    }
    const std::vector<int> expected = {kProbeInUse, kProbeFree, kProbeFree, kProbeImpossible};
    const auto start = std::chrono::steady_clock::now();
    if (ProbeVia(capable.Path(), addresses) != expected) {
      _exit(1);
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kEchoHelperWaitMs)) {
      _exit(2);
    }
    if (ProbeVia(plain.Path(), addresses) != std::vector<int>(addresses.size(), kProbeImpossible)) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "100-102: set-up, 1: results, 2: took too long, 3: "
                                       "without the capability";
}

TEST_F(EchoProbeLanTest, WithoutEitherSocketTheProbeCannotBeMade) {
  ASSERT_TRUE(WritePingGroupRange("1 0"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!DropRawSocketCapability()) {
      _exit(100);
    }
    // No helper to turn to (the built one would get the capability back: this is root).
    const int withoutPing = ProbeVia("", {inet_addr("10.0.0.2")}).front();
    // The unprivileged ping socket alone is enough once the group range admits us.
    if (!WritePingGroupRange("0 2147483647")) {
      _exit(101);
    }
    const int withPing = ProbeAddress(inet_addr("10.0.0.2"));
    _exit(withoutPing == kProbeImpossible && withPing == kProbeInUse ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kzd

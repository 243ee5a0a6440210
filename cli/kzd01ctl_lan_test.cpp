// kzd01ctl adapter and probe in a private host: two adapters, a known host name and hosts
// file, and a unit namespace at the far end of a veth pair.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "private_network.h"
#include "run_program.h"

namespace kzd {
namespace {

using nlohmann::json;

// Each test sets up its network by calling EnterHost first and then, where it needs adapters,
// AddAdapters. After that it runs the real kzd01ctl binary and checks its exit code, stdout and
// stderr. The order matters: the links have to be created inside the private host.
class Kzd01ctlLanTest : public ::testing::Test {
 protected:
  // hostsLines: what the host name kzd-pc resolves to. Skips the test without the privileges
  // for private namespaces; the caller then returns at once.
  void EnterHost(const std::string& hostsLines) {
    const std::string why = test::EnterPrivateHost("kzd-pc", "127.0.0.1 localhost\n" + hostsLines);
    if (!why.empty()) {
      // GTEST_SKIP returns from this helper only, so each test checks IsSkipped() before it
      // touches any network setup.
      GTEST_SKIP() << why;
    }
  }

  void AddAdapters() {
    unit_ = std::make_unique<test::PeerNamespace>("cli-unit");
    ASSERT_EQ(unit_->Error(), "");
    for (const char* command :
         {"link add a0 type veth peer name a0p", "link set a0 address 02:00:00:00:0a:01",
          "addr add 10.1.0.5/24 brd + dev a0", "link set a0 up",
          "link add b0 type veth peer name b0p", "link set b0 address 02:00:00:00:0b:01",
          "addr add 10.2.0.5/16 brd + dev b0", "link set b0 up"}) {
      ASSERT_EQ(test::RunIp(command), "");
    }
    // The peer gets its address after the move, because an interface loses its IP configuration
    // when it changes namespace. b0p stays behind, so only a0 has a unit at its far end.
    ASSERT_EQ(test::RunIp("link set a0p netns " + unit_->Name()), "");
    ASSERT_EQ(unit_->RunIp("addr add 10.1.0.2/24 dev a0p"), "");
    ASSERT_EQ(unit_->RunIp("link set a0p up"), "");
  }

  static test::ProgramResult Run(const std::vector<std::string>& arguments,
                                 void (*beforeExec)() = nullptr) {
    return test::RunProgram(KZD01CTL_PATH, arguments, beforeExec);
  }

  // Null in a test that does not call AddAdapters.
  std::unique_ptr<test::PeerNamespace> unit_;
};

TEST_F(Kzd01ctlLanTest, AdapterShowsWhatTheToolWillUse) {
  // The name points at b0, so a tool that followed it would leave out a0 or list it second.
  EnterHost("10.2.0.5 kzd-pc\n");
  if (IsSkipped()) {
    return;
  }
  AddAdapters();

  // A search goes through both adapters, in interface order, whatever the host name says.
  const test::ProgramResult text = Run({"adapter"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out,
            "interface  a0\n"
            "address    10.1.0.5\n"
            "mask       255.255.255.0\n"
            "mac        02:00:00:00:0A:01\n"
            "broadcast  10.1.0.255\n"
            "\n"
            "interface  b0\n"
            "address    10.2.0.5\n"
            "mask       255.255.0.0\n"
            "mac        02:00:00:00:0B:01\n"
            "broadcast  10.2.255.255\n");

  const test::ProgramResult named = Run({"adapter", "--interface", "b0", "--json"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  // A single adapter still comes as an array of one. Comparing parsed values ignores key order and
  // spacing.
  EXPECT_EQ(json::parse(named.out), (json::array({json{{"interface", "b0"},
                                                       {"address", "10.2.0.5"},
                                                       {"mask", "255.255.0.0"},
                                                       {"mac", "02:00:00:00:0B:01"},
                                                       {"broadcast", "10.2.255.255"}}})));
  EXPECT_EQ(named.err, "");
}

TEST_F(Kzd01ctlLanTest, AdapterWithoutMatchWarnsAndWithoutAddressFails) {
  EnterHost("10.1.0.77 kzd-pc\n");
  if (IsSkipped()) {
    return;
  }
  AddAdapters();
  // With no adapter a search could use, the host name's address is all there is.
  ASSERT_EQ(test::RunIp("link set a0 down"), "");
  ASSERT_EQ(test::RunIp("link set b0 down"), "");
  const test::ProgramResult unmatched = Run({"--json", "adapter"});
  EXPECT_EQ(unmatched.exitCode, 0);
  ASSERT_EQ(json::parse(unmatched.out).size(), 1u) << unmatched.out;
  EXPECT_EQ(json::parse(unmatched.out)[0]["address"], "10.1.0.77");
  EXPECT_EQ(json::parse(unmatched.out)[0]["mac"], "00:00:00:00:00:00");
  EXPECT_NE(unmatched.err.find("no adapter has 10.1.0.77 as its first address"), std::string::npos);

  ASSERT_EQ(test::RunIp("link add c0 type veth peer name c0p"), "");
  const test::ProgramResult bare = Run({"--interface", "c0", "adapter"});
  EXPECT_EQ(bare.exitCode, 4);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("\"c0\" has no IPv4 address"), std::string::npos);
}

TEST_F(Kzd01ctlLanTest, AdapterWithOnlyLoopbackFails) {
  EnterHost("127.0.1.1 kzd-pc\n");
  if (IsSkipped()) {
    return;
  }
  const test::ProgramResult result = Run({"adapter"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("no usable network adapter"), std::string::npos);
}

// Dropping the capability from the bounding set keeps even root from regaining it at exec. It
// cannot be undone, so it is passed as beforeExec for one run.
void WithoutRawSockets() {
  prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0);
}

TEST_F(Kzd01ctlLanTest, ProbeSaysInUseFreeOrCannotProbe) {
  EnterHost("10.1.0.5 kzd-pc\n");
  if (IsSkipped()) {
    return;
  }
  AddAdapters();
  // A range whose minimum exceeds its maximum is empty, so no group may open unprivileged ping
  // sockets and ICMP depends on CAP_NET_RAW. The temporary stream is flushed at the end of this
  // statement, before the first probe.
  std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0";

  const test::ProgramResult unit = Run({"probe", "10.1.0.2"});
  EXPECT_EQ(unit.exitCode, 0) << unit.err;
  EXPECT_EQ(unit.out, "in use\n");
  // No adapter's subnet covers this address and no default route was added; that counts as free,
  // not as an error.
  const test::ProgramResult noRoute = Run({"--json", "probe", "198.51.100.7"});
  EXPECT_EQ(noRoute.exitCode, 0) << noRoute.err;
  EXPECT_EQ(json::parse(noRoute.out), (json{{"address", "198.51.100.7"}, {"result", "free"}}));

  // The same address was in use a moment ago, so only the lost capability explains the different
  // answer.
  const test::ProgramResult denied = Run({"probe", "10.1.0.2"}, WithoutRawSockets);
  EXPECT_EQ(denied.exitCode, 4);
  EXPECT_EQ(denied.out, "cannot probe\n");
  EXPECT_NE(denied.err.find("cap_net_raw"), std::string::npos);
}

}  // namespace
}  // namespace kzd

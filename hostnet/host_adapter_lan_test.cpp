// The host adapter step against the real operating system: adapters created in a private
// network namespace, a private host name and a private /etc/hosts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <vector>

#include "address_text.h"
#include "host_adapter.h"
#include "private_network.h"
#include "test_names.h"

namespace kzd {
namespace {

// The hostsLines texts below repeat this name, so changing it here alone would leave the private
// hosts file without an entry for the host.
constexpr const char* kHostName = "kzd-pc";
// Serves both as an argument to ip and as the text compared with MacText, so its hex digits stay
// upper case.
constexpr const char* kMacA = "02:00:00:00:0A:01";
constexpr const char* kMacB = "02:00:00:00:0B:01";
// Expected when no adapter matched the chosen address.
constexpr const char* kZeroMac = "00:00:00:00:00:00";

// One network setup and the state expected after it. An empty adapter means none matched; the
// expected index is then 0. The cases use designated initialisers, which must follow this field
// order.
struct LanCase {
  const char* title;
  std::vector<std::string> ipCommands;  // run after adapters a0 and b0 exist, both down
  std::string hostsLines;               // what the host name resolves to
  // Empty leaves the choice to the host name.
  std::string interfaceName;
  const char* address;
  const char* mask;
  const char* mac;
  const char* broadcast;
  const char* adapter;
};

// Test listings show the title, not the bytes.
void PrintTo(const LanCase& c, std::ostream* out) {
  *out << c.title;
}

std::vector<LanCase> LanCases() {
  const std::vector<std::string> twoUp = {"addr add 10.1.0.5/24 brd + dev a0",
                                          "addr add 10.2.0.5/16 brd + dev b0", "link set a0 up",
                                          "link set b0 up"};
  return {
      {.title = "name resolves first to the second adapter",
       .ipCommands = twoUp,
       .hostsLines = "10.2.0.5 kzd-pc\n10.1.0.5 kzd-pc\n",
       .interfaceName = "",
       .address = "10.2.0.5",
       .mask = "255.255.0.0",
       .mac = kMacB,
       .broadcast = "10.2.255.255",
       .adapter = "b0"},
      {.title = "class A mask",
       .ipCommands = {"addr add 10.0.0.5/8 brd + dev a0", "link set a0 up"},
       .hostsLines = "10.0.0.5 kzd-pc\n",
       .interfaceName = "",
       .address = "10.0.0.5",
       .mask = "255.0.0.0",
       .mac = kMacA,
       .broadcast = "10.255.255.255",
       .adapter = "a0"},
      {.title = "host mask",
       .ipCommands = {"addr add 10.3.0.5/32 dev a0", "link set a0 up"},
       .hostsLines = "10.3.0.5 kzd-pc\n",
       .interfaceName = "",
       .address = "10.3.0.5",
       .mask = "255.255.255.255",
       .mac = kMacA,
       .broadcast = "10.3.0.5",
       .adapter = "a0"},
      {.title = "second address of an adapter",
       .ipCommands = {"addr add 10.1.0.5/24 brd + dev a0", "addr add 10.1.0.6/24 brd + dev a0",
                      "link set a0 up"},
       .hostsLines = "10.1.0.6 kzd-pc\n",
       .interfaceName = "",
       .address = "10.1.0.6",
       .mask = "",
       .mac = kZeroMac,
       .broadcast = "10.1.0.6",
       .adapter = ""},
      {.title = "name resolves only to loopback",
       .ipCommands = {"addr add 10.1.0.5/24 brd + dev a0", "addr add 10.2.0.5/16 brd + dev b0",
                      "link set b0 up"},
       .hostsLines = "127.0.1.1 kzd-pc\n",
       .interfaceName = "",
       .address = "10.2.0.5",
       .mask = "255.255.0.0",
       .mac = kMacB,
       .broadcast = "10.2.255.255",
       .adapter = "b0"},
      {.title = "interface named",
       .ipCommands = twoUp,
       .hostsLines = "10.2.0.5 kzd-pc\n",
       .interfaceName = "a0",
       .address = "10.1.0.5",
       .mask = "255.255.255.0",
       .mac = kMacA,
       .broadcast = "10.1.0.255",
       .adapter = "a0"},
  };
}

// Gives "" for a socket bound to no device; "?" keeps a failed query from passing for that.
std::string BoundDevice(int sock) {
  // The kernel writes no name for an unbound socket, so the zero fill is what ends the text.
  char name[IFNAMSIZ] = {};
  socklen_t size = sizeof name;
  if (getsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, name, &size) != 0) {
    return "?";
  }
  return name;
}

class HostAdapterLanTest : public ::testing::TestWithParam<LanCase> {
 protected:
  // The private host comes first, so that the links and addresses below are created inside it and
  // not on the machine running the test.
  void SetUp() override {
    const std::string why =
        test::EnterPrivateHost(kHostName, "127.0.0.1 localhost\n" + GetParam().hostsLines);
    // A non-empty text is the reason the private host could not be entered; the case is then
    // skipped, not failed.
    if (!why.empty()) {
      GTEST_SKIP() << why;
    }
    // The peers stay down and without addresses: they are neither matched nor a fallback.
    const std::vector<std::string> adapters = {
        "link add a0 type veth peer name a0p", "link add b0 type veth peer name b0p",
        std::string("link set a0 address ") + kMacA, std::string("link set b0 address ") + kMacB};
    for (const std::string& command : adapters) {
      ASSERT_EQ(test::RunIp(command), "");
    }
    // These commands name a0 and b0, so they run once both exist.
    for (const std::string& command : GetParam().ipCommands) {
      ASSERT_EQ(test::RunIp(command), "");
    }
  }
};

TEST_P(HostAdapterLanTest, ChoosesTheAdapterAndReopensTheEndpointOnIt) {
  const LanCase& c = GetParam();
  UnitLink comm;
  HostAdapter host(comm);
  std::string problem;
  ASSERT_TRUE(host.SelectInterface(c.interfaceName, problem)) << problem;

  ASSERT_TRUE(host.RefreshHostAdapter());

  EXPECT_STREQ(host.hostName, kHostName);
  EXPECT_STREQ(comm.PcAddress(), c.address);
  EXPECT_STREQ(comm.Socket().LocalAddressText(), c.address);
  EXPECT_STREQ(host.hostMaskText, c.mask);
  EXPECT_EQ(MacText(comm.PcMac()), c.mac);
  EXPECT_STREQ(comm.PcBroadcast(), c.broadcast);
  EXPECT_EQ(host.hostAdapterName, c.adapter);
  ASSERT_TRUE(comm.Socket().IsOpen());
  // The socket is tied to no device; each send names the adapter it leaves through.
  EXPECT_EQ(BoundDevice(comm.Socket().ReadableDescriptor()), "");
  // The kernel assigns the index, so it is looked up by name at run time.
  EXPECT_EQ(comm.AdapterIndex(),
            c.adapter[0] == '\0' ? 0 : static_cast<int>(if_nametoindex(c.adapter)));
}

// gtest accepts neither spaces nor duplicates in these names, so titles pass through CaseName and
// must stay distinct.
INSTANTIATE_TEST_SUITE_P(Cases, HostAdapterLanTest, ::testing::ValuesIn(LanCases()),
                         [](const auto& entry) { return test::CaseName(entry.param.title); });

}  // namespace
}  // namespace kzd

/*
 * Runs the host adapter's selection rules on tables instead of a real network. A fake source
 * supplies the host name, its resolved addresses and the adapter list; HostAdapter picks an
 * address and adapter from them and writes the result into a UnitLink, and the tests read back
 * both objects. HostAdapter works on the link and the fake by reference, so both are declared
 * before it, and a test can change the fake between two runs. Some tests call the whole choice at
 * once, others its single steps in order: count, next, find, apply.
 */
#include "host_adapter.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "address_text.h"
#include "test_names.h"

namespace kzd {
namespace {

using Mac = std::array<std::uint8_t, kMacSize>;

// Doubles as the expected value when no adapter matched.
const Mac kZeroMac{};
// The default of Adapter(); kMacB marks the adapter that a case wants told apart from the others.
const Mac kMacA = {0x02, 0x1B, 0x21, 0x0A, 0x0B, 0x0C};
const Mac kMacB = {0x02, 0x00, 0x00, 0x00, 0x0B, 0x01};

// The operating system as a table.
class FakeHostNetwork final : public HostNetworkSource {
 public:
  bool HostName(char* buffer, std::size_t size) override {
    // The buffer stays untouched on failure, so the empty hostName expected in that case is
    // HostAdapter's own doing.
    if (hostNameFails) {
      return false;
    }
    std::strncpy(buffer, name.c_str(), size - 1);
    return true;
  }
  // An unknown name makes the map insert an empty list, so the result is empty, which is how the
  // interface reports a name that does not resolve. Table order is kept because the choice depends
  // on it, and inet_addr already yields the network order the interface asks for.
  std::vector<std::uint32_t> ResolveHost(const char* host) override {
    std::vector<std::uint32_t> result;
    for (const std::string& text : resolves[host]) {
      result.push_back(inet_addr(text.c_str()));
    }
    return result;
  }
  // The records are handed over even when failure is reported, so a test can tell whether
  // HostAdapter heeds the return value or just looks at the list.
  bool ListAdapters(std::vector<AdapterRecord>& list) override {
    list = adapters;
    return !listFails;
  }

  // The tests fill resolves under this same key; a different name here would resolve to nothing.
  std::string name = "pc";
  bool hostNameFails = false;
  std::map<std::string, std::vector<std::string>> resolves;
  std::vector<AdapterRecord> adapters;
  bool listFails = false;
};

// Builds an adapter that qualifies for the fallback as long as it has an address: up,
// broadcast-capable and not loopback. The helpers below take away one property at a time. The
// index stays 0 unless a test sets it.
AdapterRecord Adapter(const char* name, std::vector<AdapterAddress> addresses,
                      const Mac& mac = kMacA) {
  AdapterRecord record;
  record.name = name;
  record.hardwareAddress = mac;
  record.up = true;
  record.broadcast = true;
  record.addresses = std::move(addresses);
  return record;
}

// Up and with an address, so its flags alone keep it out of the fallback.
AdapterRecord Loopback() {
  AdapterRecord record = Adapter("lo", {{"127.0.0.1", "255.0.0.0"}}, kZeroMac);
  record.loopback = true;
  record.broadcast = false;
  return record;
}

// Works on a copy, so it can wrap Adapter() directly inside a table.
AdapterRecord Down(AdapterRecord record) {
  record.up = false;
  return record;
}

// Clears just the broadcast flag; the adapter stays up and keeps its address, so that flag is the
// one ground for passing it over.
AdapterRecord PointToPoint(AdapterRecord record) {
  record.broadcast = false;
  return record;
}

// Copies kMacSize bytes into an array so that EXPECT_EQ compares contents; two raw pointers would
// be compared as addresses. The source must hold at least that many bytes.
Mac MacOf(const std::uint8_t* bytes) {
  Mac mac;
  std::copy_n(bytes, kMacSize, mac.begin());
  return mac;
}

// A table of system answers, the interface asked for, and the expected result. Designated
// initialisers in the cases must follow this field order.
struct ChoiceCase {
  const char* title;
  // In resolver order, loopback addresses included; filtering them is part of what is tested.
  std::vector<std::string> resolved;
  std::vector<AdapterRecord> adapters;
  std::string interfaceName;
  bool hostNameFails;
  // What the tool then uses.
  const char* address;
  // Empty when no adapter matched; mac is then zero, adapter empty and broadcast equal to the
  // address.
  const char* mask;
  Mac mac;
  const char* broadcast;
  const char* adapter;
};

// Test listings show the title, not the bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.title;
}

std::vector<ChoiceCase> ChoiceCases() {
  // The first four entries each miss the fallback: loopback, down, not broadcast-capable, no
  // address. eth2 is the first to qualify, and its kMacB tells it from the rest. eth3 qualifies
  // too, which shows that the first one wins.
  const std::vector<AdapterRecord> fallbackAdapters = {
      Loopback(),
      Down(Adapter("eth0", {{"10.5.0.5", "255.255.255.0"}})),
      PointToPoint(Adapter("ppp0", {{"10.6.0.6", "255.255.255.255"}})),
      Adapter("eth1", {}),
      Adapter("eth2", {{"10.7.0.7", "255.255.255.0"}}, kMacB),
      Adapter("eth3", {{"10.8.0.8", "255.255.255.0"}}),
  };
  // Masks and MACs differ, so a result mixed from both adapters would show.
  const std::vector<AdapterRecord> twoAdapters = {
      Loopback(),
      Adapter("eth0", {{"10.1.0.5", "255.255.255.0"}}, kMacA),
      Adapter("eth1", {{"10.2.0.5", "255.255.0.0"}}, kMacB),
  };
  return {
      {.title = "one adapter",
       .resolved = {"192.168.1.20"},
       .adapters = {Adapter("eth0", {{"192.168.1.20", "255.255.255.0"}}, kMacA)},
       .interfaceName = "",
       .hostNameFails = false,
       .address = "192.168.1.20",
       .mask = "255.255.255.0",
       .mac = kMacA,
       .broadcast = "192.168.1.255",
       .adapter = "eth0"},
      {.title = "name resolves first to the second adapter",
       .resolved = {"10.2.0.5", "10.1.0.5"},
       .adapters = twoAdapters,
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.2.0.5",
       .mask = "255.255.0.0",
       .mac = kMacB,
       .broadcast = "10.2.255.255",
       .adapter = "eth1"},
      {.title = "class A mask",
       .resolved = {"10.0.0.5"},
       .adapters = {Adapter("eth0", {{"10.0.0.5", "255.0.0.0"}})},
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.0.0.5",
       .mask = "255.0.0.0",
       .mac = kMacA,
       .broadcast = "10.255.255.255",
       .adapter = "eth0"},
      {.title = "host mask",
       .resolved = {"10.3.0.5"},
       .adapters = {Adapter("eth0", {{"10.3.0.5", "255.255.255.255"}})},
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.3.0.5",
       .mask = "255.255.255.255",
       .mac = kMacA,
       .broadcast = "10.3.0.5",
       .adapter = "eth0"},
      {.title = "texts compare whole: 192.168.0.10 is not 192.168.0.1",
       .resolved = {"192.168.0.1"},
       .adapters = {Adapter("eth0", {{"192.168.0.10", "255.255.255.0"}})},
       .interfaceName = "",
       .hostNameFails = false,
       .address = "192.168.0.1",
       .mask = "",
       .mac = kZeroMac,
       .broadcast = "192.168.0.1",
       .adapter = ""},
      {.title = "a second address of an adapter does not match",
       .resolved = {"10.1.0.6"},
       .adapters = {Adapter("eth0",
                            {{"10.1.0.5", "255.255.255.0"}, {"10.1.0.6", "255.255.255.0"}})},
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.1.0.6",
       .mask = "",
       .mac = kZeroMac,
       .broadcast = "10.1.0.6",
       .adapter = ""},
      {.title = "loopback left out, the rest keeps its order",
       .resolved = {"127.0.1.1", "10.2.0.5", "10.1.0.5"},
       .adapters = twoAdapters,
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.2.0.5",
       .mask = "255.255.0.0",
       .mac = kMacB,
       .broadcast = "10.2.255.255",
       .adapter = "eth1"},
      {.title = "only loopback: first up broadcast adapter with an address",
       .resolved = {"127.0.1.1", "127.0.0.1"},
       .adapters = fallbackAdapters,
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.7.0.7",
       .mask = "255.255.255.0",
       .mac = kMacB,
       .broadcast = "10.7.0.255",
       .adapter = "eth2"},
      {.title = "name does not resolve: same fallback",
       .resolved = {},
       .adapters = fallbackAdapters,
       .interfaceName = "",
       .hostNameFails = false,
       .address = "10.7.0.7",
       .mask = "255.255.255.0",
       .mac = kMacB,
       .broadcast = "10.7.0.255",
       .adapter = "eth2"},
      {.title = "no host name: same fallback",
       .resolved = {"10.1.0.5"},
       .adapters = fallbackAdapters,
       .interfaceName = "",
       .hostNameFails = true,
       .address = "10.7.0.7",
       .mask = "255.255.255.0",
       .mac = kMacB,
       .broadcast = "10.7.0.255",
       .adapter = "eth2"},
      {.title = "interface named: the host name no longer decides",
       .resolved = {"10.2.0.5"},
       .adapters = twoAdapters,
       .interfaceName = "eth0",
       .hostNameFails = false,
       .address = "10.1.0.5",
       .mask = "255.255.255.0",
       .mac = kMacA,
       .broadcast = "10.1.0.255",
       .adapter = "eth0"},
      {.title = "interface named: taken even when down",
       .resolved = {},
       .adapters = fallbackAdapters,
       .interfaceName = "eth0",
       .hostNameFails = false,
       .address = "10.5.0.5",
       .mask = "255.255.255.0",
       .mac = kMacA,
       .broadcast = "10.5.0.255",
       .adapter = "eth0"},
  };
}

class HostAdapterChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Checks the choice twice, in HostAdapter's own fields and in the link and its socket, since
// ChooseHostAddress has to keep them in step.
TEST_P(HostAdapterChoiceTest, WritesTheChosenAdapterIntoTheDeviceLink) {
  const ChoiceCase& c = GetParam();
  FakeHostNetwork network;
  network.resolves["pc"] = c.resolved;
  network.adapters = c.adapters;
  network.hostNameFails = c.hostNameFails;
  UnitLink comm;
  // No case expects these bytes, so a MAC left over from before the choice cannot pass.
  const std::uint8_t stale[kMacSize] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  comm.SetPcSide(stale, "", "");  // must be overwritten, zero included
  HostAdapter host(comm, network);
  std::string problem;
  ASSERT_TRUE(host.SelectInterface(c.interfaceName, problem)) << problem;

  ASSERT_TRUE(host.ChooseHostAddress());

  EXPECT_STREQ(host.hostAddressText, c.address);
  // The numeric form is in network order, as inet_addr returns it.
  EXPECT_EQ(host.hostAddress, inet_addr(c.address));
  EXPECT_STREQ(host.hostMaskText, c.mask);
  EXPECT_STREQ(host.hostBroadcastText, c.broadcast);
  EXPECT_EQ(host.hostAdapterName, c.adapter);
  EXPECT_EQ(MacOf(comm.PcMac().data()), c.mac);
  EXPECT_STREQ(comm.PcAddress(), c.address);
  EXPECT_STREQ(comm.PcBroadcast(), c.broadcast);
  EXPECT_STREQ(comm.Socket().LocalAddressText(), c.address);
  // The destination is the limited broadcast address, not the subnet broadcast held in
  // PcBroadcast.
  EXPECT_STREQ(comm.Socket().DestAddressText(), "255.255.255.255");
  EXPECT_STREQ(host.hostName, c.hostNameFails ? "" : "pc");
}

INSTANTIATE_TEST_SUITE_P(Cases, HostAdapterChoiceTest, ::testing::ValuesIn(ChoiceCases()),
                         [](const auto& entry) { return test::CaseName(entry.param.title); });

// Every way to an address is closed here: the name resolves to loopback only, and the adapters are
// loopback, down or without an address. The refresh must then fail before it writes anything.
TEST(HostAdapterTest, WithoutAnyAddressNothingIsCopiedAndTheEndpointIsLeftAlone) {
  FakeHostNetwork network;
  network.resolves["pc"] = {"127.0.1.1"};
  network.adapters = {Loopback(), Down(Adapter("eth0", {{"10.5.0.5", "255.255.255.0"}})),
                      Adapter("eth1", {})};
  UnitLink comm;
  // Values that occur nowhere in the fake, so finding them afterwards proves the link was not
  // touched.
  comm.SetPcSide(kMacA, "10.9.9.9", "10.9.9.255");
  HostAdapter host(comm, network);

  EXPECT_FALSE(host.RefreshHostAdapter());
  EXPECT_EQ(host.hostAddressCount, 0u);
  EXPECT_STREQ(comm.PcAddress(), "10.9.9.9");
  EXPECT_STREQ(comm.PcBroadcast(), "10.9.9.255");
  EXPECT_EQ(MacOf(comm.PcMac().data()), kMacA);
  EXPECT_STREQ(comm.Socket().LocalAddressText(), "10.9.9.9");
  EXPECT_FALSE(comm.Socket().IsOpen());
}

// The address comes from the host name and the adapter list adds just the mask and MAC, so losing
// the list must not lose the address.
TEST(HostAdapterTest, WithoutTheAdapterListTheAddressIsStillApplied) {
  FakeHostNetwork network;
  network.resolves["pc"] = {"10.1.0.5"};
  network.adapters = {Adapter("eth0", {{"10.1.0.5", "255.255.255.0"}})};
  network.listFails = true;
  UnitLink comm;
  HostAdapter host(comm, network);

  host.CountHostAddresses();
  ASSERT_TRUE(host.NextHostAddress());
  // The table does hold a matching eth0, so false can come only from the failed listing.
  EXPECT_FALSE(host.FindAdapterOfAddress());
  // Applied although no adapter was found: the address goes out with an empty mask and a zero MAC.
  host.ApplyHostAddress();
  EXPECT_STREQ(comm.PcAddress(), "10.1.0.5");
  EXPECT_STREQ(host.hostMaskText, "");
  EXPECT_EQ(MacOf(comm.PcMac().data()), kZeroMac);
}

// Drives the steps one by one to show the cursor's rules, then runs the whole choice twice on the
// same object.
TEST(HostAdapterTest, CursorWalksTheAddressesAndEachRunStartsAfresh) {
  FakeHostNetwork network;
  network.resolves["pc"] = {"10.1.0.5", "127.0.1.1", "10.2.0.5"};
  network.adapters = {Adapter("eth0", {{"10.1.0.5", "255.255.255.0"}}, kMacA)};
  UnitLink comm;
  HostAdapter host(comm, network);

  host.CountHostAddresses();
  EXPECT_EQ(host.hostAddressCount, 2u);
  ASSERT_TRUE(host.NextHostAddress());
  EXPECT_TRUE(host.FindAdapterOfAddress());
  EXPECT_EQ(MacOf(host.hostMac), kMacA);
  // Taking the next address clears what the previous one found.
  ASSERT_TRUE(host.NextHostAddress());
  EXPECT_STREQ(host.hostAddressText, "10.2.0.5");
  EXPECT_STREQ(host.hostMaskText, "");
  EXPECT_EQ(MacOf(host.hostMac), kZeroMac);
  // Both counted addresses are used up, so the cursor reports the end.
  EXPECT_FALSE(host.NextHostAddress());

  // The adapter changed between two searches: the next run follows it.
  ASSERT_TRUE(host.ChooseHostAddress());
  EXPECT_STREQ(comm.PcAddress(), "10.1.0.5");
  EXPECT_EQ(MacOf(comm.PcMac().data()), kMacA);
  network.resolves["pc"] = {"172.16.4.4"};
  network.adapters = {Adapter("eth0", {{"172.16.4.4", "255.255.255.0"}}, kMacB)};
  ASSERT_TRUE(host.ChooseHostAddress());
  EXPECT_STREQ(comm.PcAddress(), "172.16.4.4");
  EXPECT_STREQ(comm.PcBroadcast(), "172.16.4.255");
  EXPECT_EQ(MacOf(comm.PcMac().data()), kMacB);
}

// Walks through the selection states in order; each step starts from the selection the previous
// one left behind.
TEST(HostAdapterTest, InterfaceNameMustExistAndNamesTheOthersWhenNot) {
  FakeHostNetwork network;
  network.resolves["pc"] = {"10.2.0.5"};
  network.adapters = {Loopback(), Adapter("eth0", {{"10.1.0.5", "255.255.255.0"}}),
                      Adapter("wlan0", {})};
  UnitLink comm;
  HostAdapter host(comm, network);
  std::string problem;

  // A refused name leaves the selection as it was, here empty. The message lists the adapters that
  // do exist, loopback among them.
  EXPECT_FALSE(host.SelectInterface("eth7", problem));
  EXPECT_EQ(problem, "no network adapter named \"eth7\"; adapters: lo eth0 wlan0");
  EXPECT_EQ(host.interfaceName, "");

  // An adapter without an IPv4 address gives the host no address at all.
  ASSERT_TRUE(host.SelectInterface("wlan0", problem));
  // Selecting wlan0 succeeds because the name exists; the choice then fails instead of falling
  // back to eth0.
  EXPECT_FALSE(host.ChooseHostAddress());

  // The empty name brings back the host-name rule.
  ASSERT_TRUE(host.SelectInterface("", problem));
  ASSERT_TRUE(host.ChooseHostAddress());
  EXPECT_STREQ(host.hostAddressText, "10.2.0.5");

  network.listFails = true;
  EXPECT_FALSE(host.SelectInterface("eth0", problem));
  EXPECT_EQ(problem, "cannot list the network adapters");
}

// A PC with Ethernet, Wi-Fi, a bridge whose address carries a label, and adapters a search
// must leave out.
std::vector<AdapterRecord> ManyAdapters() {
  // The second address is there to be ignored: no expected side shows 10.9.0.5. Distinct indices
  // let the tests check that the right one reaches each side.
  AdapterRecord eth0 =
      Adapter("eth0", {{"10.1.0.5", "255.255.255.0"}, {"10.9.0.5", "255.255.0.0"}});
  eth0.index = 2;
  AdapterRecord tun0 = PointToPoint(Adapter("tun0", {{"10.8.0.1", "255.255.255.255"}}));
  tun0.index = 3;
  AdapterRecord eth1 = Down(Adapter("eth1", {{"10.3.0.5", "255.255.255.0"}}));
  eth1.index = 4;
  AdapterRecord wlan0 = Adapter("wlan0", {{"172.16.4.4", "255.255.255.0"}}, kMacB);
  wlan0.index = 5;
  AdapterRecord bare = Adapter("usb0", {});
  bare.index = 6;
  AdapterRecord br0 = Adapter(
      "br0", {{"10.78.0.1", "255.255.255.0", "br0:1"}, {"10.79.0.1", "255.255.255.0", "br0:2"}});
  br0.index = 7;
  return {Loopback(), eth0, tun0, eth1, wlan0, bare, br0};
}

// ChooseHostAddress also fills the link's list of search sides. With no name given, that is one
// side per qualifying adapter, in list order and with its first address; with a name, just that
// one side.
TEST(HostAdapterTest, ASearchCoversEveryUsableAdapterOrTheOneNamed) {
  struct Case {
    const char* title;
    const char* interfaceName;
    // name/index/address/broadcast of each side, in order
    std::vector<std::string> sides;
  } const cases[] = {
      {"every adapter up, not loopback, broadcast-capable, with an address",
       "",
       {"eth0/2/10.1.0.5/10.1.0.255", "wlan0/5/172.16.4.4/172.16.4.255",
        "br0/7/10.78.0.1/10.78.0.255"}},
      {"one adapter named", "wlan0", {"wlan0/5/172.16.4.4/172.16.4.255"}},
      {"a named adapter need not qualify", "eth1", {"eth1/4/10.3.0.5/10.3.0.255"}},
      {"a label pins its address on its device", "br0:2", {"br0/7/10.79.0.1/10.79.0.255"}},
  };
  // The fake, link and adapter are built anew each time, so no selection or side carries over
  // between cases.
  for (const Case& c : cases) {
    FakeHostNetwork network;
    network.resolves["pc"] = {"10.1.0.5"};
    network.adapters = ManyAdapters();
    UnitLink comm;
    HostAdapter host(comm, network);
    std::string problem;
    ASSERT_TRUE(host.SelectInterface(c.interfaceName, problem)) << problem;
    ASSERT_TRUE(host.ChooseHostAddress()) << c.title;
    std::vector<std::string> sides;
    for (const PcSide& side : comm.SearchSides()) {
      // Each side is flattened into one text, so a mismatch prints readably and order is compared
      // too.
      sides.push_back(side.adapterName + "/" + std::to_string(side.adapterIndex) + "/" +
                      side.address + "/" + side.broadcast);
    }
    EXPECT_EQ(sides, c.sides) << c.title;
  }
}

// A second address is not matched by the host name, but naming its label selects it. What is then
// recorded is the device, br0 with index 7, and not the label.
TEST(HostAdapterTest, ALabelPinsTheHostAddressAndItsAdapter) {
  FakeHostNetwork network;
  network.resolves["pc"] = {"10.1.0.5"};
  network.adapters = ManyAdapters();
  UnitLink comm;
  HostAdapter host(comm, network);
  std::string problem;
  ASSERT_TRUE(host.SelectInterface("br0:2", problem)) << problem;
  ASSERT_TRUE(host.ChooseHostAddress());
  EXPECT_STREQ(host.hostAddressText, "10.79.0.1");
  EXPECT_EQ(host.hostAdapterName, "br0");
  EXPECT_EQ(host.hostAdapterIndex, 7);
  EXPECT_STREQ(comm.PcAddress(), "10.79.0.1");
  EXPECT_EQ(comm.AdapterIndex(), 7);

  // The message lists labels after their device. The second address of eth0 has none and so adds
  // no entry.
  EXPECT_FALSE(host.SelectInterface("br0:9", problem));
  EXPECT_EQ(problem,
            "no network adapter named \"br0:9\"; adapters: lo eth0 tun0 eth1 wlan0 usb0 br0 br0:1 "
            "br0:2");
}

}  // namespace
}  // namespace kzd

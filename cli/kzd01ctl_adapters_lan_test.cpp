// kzd01ctl on PCs that our plain test LAN is not: two adapters with units behind each, an
// address that carries a label, and the tool run by an ordinary user with no capabilities.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "address_text.h"
#include "run_program.h"
#include "test_lan.h"
#include "udp_socket.h"
#include "unit_requests.h"
#include "wire_format.h"

namespace kzd {
namespace {

using nlohmann::json;
using test::ProgramResult;
using test::TestLan;

// Two units on eth0's segment, two behind eth1.
constexpr const char* kUnitFiles[] = {
    R"([{"mac": "00:00:5E:00:53:01", "name": "Front A", "ip": "10.201.0.11", "version": "1.25"}])",
    R"([{"mac": "00:00:5E:00:53:02", "name": "Front B", "ip": "10.201.0.12", "version": "1.25"}])",
    R"([{"mac": "00:00:5E:00:53:11", "name": "Back A", "ip": "10.78.0.11", "version": "1.25",
         "powerSource": "poe"}])",
    R"([{"mac": "00:00:5E:00:53:12", "name": "Back B", "ip": "10.78.0.12", "version": "1.25"}])",
};
// Position in kUnitFiles. SetUp starts the simulators in that order, so the same number picks Back
// A's state and log; an entry added before it would shift it.
constexpr std::size_t kBackA = 2;

ProgramResult Kzd01ctl(const std::vector<std::string>& arguments) {
  return test::RunProgram(KZD01CTL_PATH, arguments);
}

// mac -> interface of every unit a `--json search` listed.
std::map<std::string, std::string> ListedInterfaces(const ProgramResult& result) {
  // Keyed by MAC, so a comparison does not depend on the order in which the units answered. A MAC
  // listed twice would keep its last interface.
  std::map<std::string, std::string> listed;
  // json::parse throws on output that is not JSON, so the callers assert the exit code first.
  for (const json& unit : json::parse(result.out)) {
    listed[unit["mac"]] = unit["interface"];
  }
  return listed;
}

using test::StateOf;

// The name as the unit stores it (capitals, padded with blanks), without the padding.
std::string NameOf(const sim::UnitState& state) {
  std::string name(state.name.begin(), std::find(state.name.begin(), state.name.end(), 0));
  // "BACK RENAMED" ends at index 11, so the cut starts at 12. For a name of blanks alone
  // find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Builds a fresh LAN for each test: units 0 and 1 sit behind eth0, units 2 and 3 behind eth1. The
// simulators are started first, then the test process enters the PC host, so the sockets it opens
// and the programs it runs from then on see the PC's adapters.
class TwoAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lan = std::make_unique<TestLan>(2, 0, test::LanShape{.secondUnits = 2});
    // Where the LAN cannot be set up the test is skipped, not failed: GTEST_SKIP returns from
    // SetUp and the test body does not run.
    if (!lan->Error().empty()) {
      GTEST_SKIP() << lan->Error();
    }
    for (std::size_t unit = 0; unit < std::size(kUnitFiles); ++unit) {
      ASSERT_EQ(lan->StartSim(unit, kUnitFiles[unit], {"--verbose"}), "");
    }
    ASSERT_EQ(lan->EnterPc(), "");
  }

  void TearDown() override { lan.reset(); }

  std::unique_ptr<TestLan> lan;
};

// What the endpoint rests on: one socket on 0.0.0.0, no device bound, no privilege needed. A
// limited broadcast sent with IP_PKTINFO naming eth1 leaves through eth1 alone, and every reply
// comes back tagged with eth1.
TEST_F(TwoAdaptersTest, ALimitedBroadcastLeavesThroughTheNamedAdapterAloneAndRepliesCarryIt) {
  UdpSocket socket;
  socket.SetAddressTexts(lan->PcSecondAddress().c_str(), kEveryUnitAddressText);
  ASSERT_TRUE(socket.Open());
  socket.SetDestination(kDestinationEveryUnit, 0);
  // if_nametoindex gives 0 for a name that does not exist, hence the check on the next line.
  const int eth1 = static_cast<int>(if_nametoindex("eth1"));
  ASSERT_GT(eth1, 0);
  socket.SetSendAdapter(eth1, inet_addr(lan->PcSecondAddress().c_str()));
  const std::uint8_t pcMac[kMacSize] = {0x02, 0x00, 0x00, 0x00, 0x0B, 0x01};
  const std::uint8_t filler[] = {kRequestFiller};
  CommPacket request;
  request.SetHeader(pcMac, kEveryUnitMac, kKindRead, kCommandSearch, 0);
  request.SetData(filler);
  // BodyLength leaves the checksum out, while the count SendFrame returns includes it.
  const auto length = static_cast<std::uint8_t>(request.BodyLength());
  ASSERT_EQ(socket.SendFrame(request.data(), length), length + kChecksumSize);

  std::map<std::string, int> arrivals;  // unit MAC -> adapter the reply came in on
  CommPacket reply;
  // Gathers replies until a receive brings none. The arrival adapter belongs to the frame just
  // received, so it is read before the next receive.
  while (socket.ReceiveFrame(reply.data(), 300000) > 0) {
    arrivals[MacText(reply.SenderMac())] = socket.ArrivalAdapter();
  }
  // Comparing whole maps also rules out a reply from a front unit, which would add a key.
  EXPECT_EQ(arrivals,
            (std::map<std::string, int>{{"00:00:5E:00:53:11", eth1}, {"00:00:5E:00:53:12", eth1}}));
  // Missing replies alone would not show that the request stayed off eth0, since an answer can get
  // lost. The front units' own logs must not mention the search either.
  for (std::size_t front = 0; front < 2; ++front) {
    EXPECT_EQ(lan->SimLog(front).find("CMD_SEARCH"), std::string::npos) << lan->SimLog(front);
  }
}

TEST_F(TwoAdaptersTest, OneSearchListsTheUnitsBehindEveryAdapterAndInterfacePinsOne) {
  const ProgramResult adapters = Kzd01ctl({"--json", "adapter"});
  ASSERT_EQ(adapters.exitCode, 0) << adapters.err;
  const json sides = json::parse(adapters.out);
  ASSERT_EQ(sides.size(), 2u) << adapters.out;
  EXPECT_EQ(sides[0]["interface"], "eth0");
  EXPECT_EQ(sides[0]["address"], lan->PcAddress());
  EXPECT_EQ(sides[1]["interface"], "eth1");
  EXPECT_EQ(sides[1]["address"], lan->PcSecondAddress());
  // The broadcast address fits a 24-bit mask: 10.78.0.x with the last octet all ones.
  EXPECT_EQ(sides[1]["broadcast"], "10.78.0.255");

  const ProgramResult every = Kzd01ctl({"--json", "search"});
  ASSERT_EQ(every.exitCode, 0) << every.err;
  EXPECT_EQ(ListedInterfaces(every), (std::map<std::string, std::string>{
                                         {"00:00:5E:00:53:01", "eth0"},
                                         {"00:00:5E:00:53:02", "eth0"},
                                         {"00:00:5E:00:53:11", "eth1"},
                                         {"00:00:5E:00:53:12", "eth1"},
                                     }))
      << every.out;

  // --interface is a global option and stands before the verb. With it the two eth0 units must
  // drop out of the list.
  const ProgramResult pinned = Kzd01ctl({"--interface", "eth1", "--json", "search"});
  ASSERT_EQ(pinned.exitCode, 0) << pinned.err;
  EXPECT_EQ(ListedInterfaces(pinned), (std::map<std::string, std::string>{
                                          {"00:00:5E:00:53:11", "eth1"},
                                          {"00:00:5E:00:53:12", "eth1"},
                                      }))
      << pinned.out;
}

// None of the three commands gets --interface, so the tool itself has to find out that the unit is
// behind eth1. The unit's log then shows whether it did so for each request.
TEST_F(TwoAdaptersTest, AUnitBehindTheSecondAdapterIsSetBlinkedAndCheckedThroughIt) {
  // The MAC is typed in small letters although the unit file has capitals: the case must not
  // matter when the tool looks the unit up.
  const ProgramResult set = Kzd01ctl({"set", "00:00:5e:00:53:11", "--name", "Back Renamed"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const ProgramResult blink = Kzd01ctl({"blink", "00:00:5e:00:53:11"});
  EXPECT_EQ(blink.exitCode, 0) << blink.err;
  const ProgramResult check = Kzd01ctl({"selfcheck", "00:00:5e:00:53:11"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // This answer follows from "powerSource": "poe" in Back A's unit file.
  EXPECT_NE(check.out.find("Power Source is PoE!"), std::string::npos) << check.out;

  EXPECT_EQ(NameOf(StateOf(*lan, kBackA)), "BACK RENAMED");

  // Every request the unit took came from eth1's address and carried eth1's MAC as sender:
  // the name write, the blink and the self tests among them.
  std::string eth1Mac = lan->PcMac("eth1");
  ASSERT_FALSE(eth1Mac.empty());
  // The log has MACs in capitals. The cast to unsigned char is needed because toupper is undefined
  // for negative values.
  for (char& ch : eth1Mac) {
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  std::istringstream log(lan->SimLog(kBackA));
  std::map<std::string, int> requests;
  for (std::string line; std::getline(log, line);) {
    if (line.find("rx ") == std::string::npos) {
      continue;
    }
    EXPECT_NE(line.find("rx " + lan->PcSecondAddress() + ":51310 "), std::string::npos) << line;
    EXPECT_NE(line.find(" " + eth1Mac + " -> "), std::string::npos) << line;
    for (const char* command :
         {"CMD_NAME write", "CMD_LED_BLINK", "CMD_TEST_EEPROM", "CMD_POWER_SOURCE"}) {
      // Counts per command, but what matters below is which keys exist: a request sent again
      // raises a count and adds no key, so four keys mean that each command arrived at least once.
      if (line.find(command) != std::string::npos) {
        ++requests[command];
      }
    }
  }
  EXPECT_EQ(requests.size(), 4u) << lan->SimLog(kBackA);
}

// Runs kzd01ctl as nobody with no capabilities at all, from a copy that user can reach.
class UnprivilegedCopy {
 public:
  ProgramResult Run(const std::vector<std::string>& arguments) const {
    // The user, the groups and the inheritable and bounding capabilities are all dropped. An empty
    // bounding set and --no-new-privs also keep the exec of the copy from gaining anything through
    // file capabilities or a setuid bit.
    std::vector<std::string> call = {"--reuid=nobody",  "--regid=nogroup",     "--clear-groups",
                                     "--inh-caps=-all", "--bounding-set=-all", "--no-new-privs",
                                     copy_.Path()};
    call.insert(call.end(), arguments.begin(), arguments.end());
    return test::RunProgram("setpriv", call);
  }

 private:
  // One copy lasts as long as this object, so several runs share it.
  test::ReachableCopy copy_{KZD01CTL_PATH};
};

TEST(UnprivilegedTest, AnOrdinaryUserSearchesAndSetsNameAndMask) {
  TestLan lan(1, 0);
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kUnitFiles[0]), "");
  ASSERT_EQ(lan.EnterPc(), "");
  const UnprivilegedCopy tool;

  // Checks the premise before the tool is tried: grep, started with the same user and capability
  // options, reads its own status, and both masks must be zero. Otherwise a success below would
  // prove nothing about an ordinary user.
  const ProgramResult who = test::RunProgram(
      "setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--inh-caps=-all",
                  "--bounding-set=-all", "grep", "Cap", "/proc/self/status"});
  ASSERT_EQ(who.exitCode, 0) << who.err;
  EXPECT_NE(who.out.find("CapEff:\t0000000000000000"), std::string::npos) << who.out;
  EXPECT_NE(who.out.find("CapBnd:\t0000000000000000"), std::string::npos) << who.out;

  const ProgramResult search = tool.Run({"--json", "search"});
  ASSERT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(ListedInterfaces(search),
            (std::map<std::string, std::string>{{"00:00:5E:00:53:01", "eth0"}}));

  const ProgramResult set =
      tool.Run({"set", "00:00:5E:00:53:01", "--name", "By Nobody", "--mask", "255.255.0.0"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const sim::UnitState state = StateOf(lan, 0);
  EXPECT_EQ(NameOf(state), "BY NOBODY");
  EXPECT_EQ(state.mask, 0xFFFF0000u);
}

// Tries the search without a pin and pinned by the label, then a setting pinned by the label.
TEST(LabelledAddressTest, SearchAndSettingWorkWhenThePcAddressCarriesALabel) {
  TestLan lan(1, 0, test::LanShape{.pcLabel = true});
  if (!lan.Error().empty()) {
    GTEST_SKIP() << lan.Error();
  }
  ASSERT_EQ(lan.StartSim(0, kUnitFiles[0]), "");
  ASSERT_EQ(lan.EnterPc(), "");

  for (const std::vector<std::string>& pin :
       {std::vector<std::string>{}, std::vector<std::string>{"--interface", "eth0:1"}}) {
    // The pin goes in front because it is a global option; the empty one leaves a plain search.
    std::vector<std::string> arguments = pin;
    arguments.insert(arguments.end(), {"--json", "search"});
    const ProgramResult search = Kzd01ctl(arguments);
    ASSERT_EQ(search.exitCode, 0) << search.err;
    // The interface is reported as eth0 in both rounds, even when the label eth0:1 was what picked
    // it.
    EXPECT_EQ(ListedInterfaces(search),
              (std::map<std::string, std::string>{{"00:00:5E:00:53:01", "eth0"}}))
        << search.out;
  }
  const ProgramResult set =
      Kzd01ctl({"--interface", "eth0:1", "set", "00:00:5E:00:53:01", "--name", "Labelled"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(NameOf(StateOf(lan, 0)), "LABELLED");
}

}  // namespace
}  // namespace kzd

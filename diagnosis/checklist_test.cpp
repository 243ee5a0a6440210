// The checklist built from facts a test hands in: which lines come in which order, their
// verdicts, the words and fixes the operator reads, and the figures a script reads.
#include "checklist.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kzd {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;  // the lines' figures keep the order a script reads them in

// A PC as healthy as can be, unless a test says otherwise: root, a raw ICMP socket, no
// firewall rules, the port free, and one unit answering every live pass.
class FakeHost : public HostFacts {
 public:
  // An empty "nftables" list has no chain that could drop a reply, and one accepted reply from one
  // unit leaves LivePassFix with nothing to say. Tests change single members from this state, so a
  // line that is not ok comes from what they changed.
  FakeHost() {
    firewall.ruleset = json::parse(R"({"nftables": []})");
    counts.accepted = 1;
    counts.units = 1;
  }

  std::vector<UdpSocketEntry> UdpSockets() override { return sockets; }
  // For an inode the test did not enter, operator[] yields an empty string, which PortLine takes
  // as a holder this user cannot see.
  std::string SocketHolders(unsigned long inode) override { return holders[inode]; }
  ProbeFacts ProbePermissions() override { return probe; }
  std::optional<EchoSocketKind> OpenEchoSocket() override { return echoSocket; }
  FirewallRules ReadFirewall() override { return firewall; }
  // Notes the adapter before anything else, so a pass that reports a problem is counted in
  // `passes` as well. The counts are handed out in both cases; a test can therefore see whether
  // they are ignored after a failure. The stop function has no name because this fake does not ask
  // it.
  bool LivePass(const PcSide& adapter, const std::function<bool()>&, LivePassCounts& passCounts,
                std::string& problem) override {
    passes.push_back(adapter.adapterName);
    passCounts = counts;
    problem = passProblem;
    return passProblem.empty();
  }

  std::vector<UdpSocketEntry> sockets;
  std::map<unsigned long, std::string> holders;
  // Root with a ping group range of 1 to 0, which contains no group: the right to a raw socket
  // comes from being root and not from the range.
  ProbeFacts probe{0, {0}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl", false, "", false};
  // Agrees with the root facts above; a test that changes only one of the two gets the lines for
  // disagreeing sources.
  std::optional<EchoSocketKind> echoSocket = EchoSocketKind::kRaw;
  FirewallRules firewall;
  LivePassCounts counts;
  std::string passProblem;          // a pass that cannot run says why
  std::vector<std::string> passes;  // the adapters of the passes run, in order
};

PcSide Adapter(const std::string& name, const std::string& address) {
  PcSide adapter;
  adapter.adapterName = name;
  adapter.address = address;
  adapter.mask = "255.255.255.0";
  adapter.broadcast = address.substr(0, address.rfind('.')) + ".255";
  adapter.mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  return adapter;
}

const std::vector<PcSide> kEth0 = {Adapter("eth0", "10.201.0.1")};

bool NeverStop() {
  return false;
}

std::vector<CheckLine> Lines(const Checklist& checklist, const std::string& check) {
  std::vector<CheckLine> lines;
  for (const CheckLine& line : checklist.lines) {
    if (line.check == check) {
      lines.push_back(line);
    }
  }
  return lines;
}

CheckLine OnlyLine(const Checklist& checklist, const std::string& check) {
  const std::vector<CheckLine> lines = Lines(checklist, check);
  EXPECT_EQ(lines.size(), 1u) << check;
  return lines.empty() ? CheckLine{} : lines.front();
}

TEST(Checklist, AHealthyPcGetsAnOkLineForEveryCheckInOrder) {
  FakeHost host;
  const std::vector<PcSide> adapters = {Adapter("eth0", "10.201.0.1"),
                                        Adapter("eth1", "198.51.100.1")};
  const Checklist checklist = RunChecklist(adapters, "", host, NeverStop);
  EXPECT_FALSE(checklist.stopped);
  std::vector<std::string> checks;
  for (const CheckLine& line : checklist.lines) {
    checks.push_back(line.check);
    EXPECT_EQ(line.verdict, Verdict::kOk) << line.check << ": " << line.detail;
    EXPECT_EQ(line.fix, "") << line.check;
  }
  // Lines are grouped by check and not by adapter: both adapters first, then the two checks of the
  // PC as a whole, then firewall and live search once per adapter, 2 + 1 + 1 + 2 + 2 = 8 lines.
  EXPECT_EQ(checks, (std::vector<std::string>{"adapter", "adapter", "port", "probe", "firewall",
                                              "firewall", "live search", "live search"}));
  EXPECT_EQ(host.passes, (std::vector<std::string>{"eth0", "eth1"}));
  // Index 1 is the second adapter's line, which shows that the figures are taken from each adapter
  // and not from the first.
  EXPECT_EQ(checklist.lines[1].detail,
            "eth1 198.51.100.1/255.255.255.0, MAC 02:00:00:00:00:01, broadcast 198.51.100.255");
  EXPECT_EQ(checklist.lines[1].data,
            (ordered_json{{"interface", "eth1"}, {"address", "198.51.100.1"}}));
}

// The adapters the checklist is given are those a search goes through, or why there are none.
TEST(Checklist, LooksAtTheAdaptersASearchGoesThrough) {
  // Replaces only the source of the adapter list; HostAdapter and its selection rules are the real
  // ones, so the test covers how ChecklistAdapters works with them. The two flags let a case take
  // eth0 or eth1 down.
  class Adapters final : public HostNetworkSource {
   public:
    bool HostName(char* buffer, std::size_t) override {
      buffer[0] = '\0';
      return false;
    }
    std::vector<std::uint32_t> ResolveHost(const char*) override { return {}; }
    bool ListAdapters(std::vector<AdapterRecord>& adapters) override {
      // lo is up and has an address, yet no case expects it among the results. eth9 is up without
      // an address: it can be chosen by name but gives nothing to search, and it must not show up
      // when no interface is chosen.
      adapters = {{"lo", 1, {}, true, true, false, {{"127.0.0.1", "255.0.0.0"}}},
                  {"eth0", 2, {0x02}, eth0Up, false, true, {{"10.201.0.1", "255.255.255.0"}}},
                  {"eth1", 3, {0x02}, eth1Up, false, true, {{"10.78.0.1", "255.255.0.0"}}},
                  {"eth9", 4, {0x02}, true, false, true, {}}};
      return true;
    }
    bool eth0Up = true;
    bool eth1Up = true;
  };
  struct Case {
    const char* interfaceName;
    bool eth0Up;
    bool eth1Up;
    std::vector<std::string> adapters;
    std::string problem;
  };
  // An empty interface name means that none was chosen, so each usable adapter is expected. The
  // last two rows differ in their wording: the general reason without a choice, the adapter's name
  // with one.
  const Case cases[] = {
      {"", true, true, {"eth0", "eth1"}, ""},
      {"eth1", true, true, {"eth1"}, ""},
      {"", false, false, {}, "no adapter is up, broadcast-capable and has an IPv4 address"},
      {"eth9", true, true, {}, "adapter \"eth9\" has no IPv4 address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interfaceName);
    // Built anew for each case, so the interface selected in one row cannot carry over into the
    // next.
    Adapters network;
    network.eth0Up = c.eth0Up;
    network.eth1Up = c.eth1Up;
    UnitLink comm;
    HostAdapter host(comm, network);
    std::string problem;
    // Selecting eth9 has to succeed although it has no address; the missing address is reported by
    // ChecklistAdapters, which is what the last case is about.
    ASSERT_TRUE(host.SelectInterface(c.interfaceName, problem)) << problem;
    std::vector<PcSide> adapters;
    // The expected problem text also gives the expected result: true exactly when it is empty.
    // `problem` is compared again below, so a success that writes a text would fail too.
    EXPECT_EQ(ChecklistAdapters(host, adapters, problem), c.problem.empty());
    std::vector<std::string> names;
    for (const PcSide& adapter : adapters) {
      names.push_back(adapter.adapterName);
    }
    EXPECT_EQ(names, c.adapters);
    EXPECT_EQ(problem, c.problem);
  }
}

// Firewall and live search loop over the adapters and add nothing for an empty list, as the rules
// are readable here. That leaves the adapter problem, the port and the probe, three lines.
TEST(Checklist, WithoutAnAdapterOnlyTheHostWideChecksRun) {
  FakeHost host;
  const Checklist checklist =
      RunChecklist({}, "adapter \"eth9\" has no IPv4 address", host, NeverStop);
  ASSERT_EQ(checklist.lines.size(), 3u);
  const CheckLine& adapter = checklist.lines[0];
  EXPECT_EQ(adapter.verdict, Verdict::kProblem);
  EXPECT_EQ(adapter.detail, "no adapter to search: adapter \"eth9\" has no IPv4 address");
  EXPECT_NE(adapter.fix.find("--interface NAME"), std::string::npos) << adapter.fix;
  EXPECT_EQ(checklist.lines[1].check, "port");
  EXPECT_EQ(checklist.lines[2].check, "probe");
  EXPECT_TRUE(host.passes.empty());
}

TEST(Checklist, NamesWhoHoldsThePortAndSkipsTheLivePass) {
  struct Case {
    const char* name;
    std::vector<UdpSocketEntry> sockets;
    std::map<unsigned long, std::string> holders;
    Verdict verdict;
    std::string detail;
    ordered_json holderData;  // null when the port is free
  };
  // A socket entry lists local address, local port, uid and inode. Row one holds port 53 and the
  // units' own port 51311, neither of which blocks the PC's port. In row three inode 41 has no
  // entry among the holders and falls back to its uid, 1000, while inode 42 names two processes
  // that share one socket and so form one entry in the JSON array.
  const Case cases[] = {
      {"other ports only",
       {{"127.0.0.1", 53, 101, 12}, {"0.0.0.0", 51311, 0, 13}},
       {},
       Verdict::kOk,
       "UDP port 51310 is free",
       nullptr},
      {"a process this user sees",
       {{"0.0.0.0", 51310, 0, 40}},
       {{40, "pid 7 (kzd01-sim)"}},
       Verdict::kProblem,
       "UDP port 51310 is held by pid 7 (kzd01-sim) on 0.0.0.0; see: ss -uapn 'sport = :51310'",
       ordered_json::array({"pid 7 (kzd01-sim)"})},
      {"another user's process on IPv4 and on IPv6",
       {{"10.201.0.1", 51310, 1000, 41}, {"::", 51310, 0, 42}},
       {{42, "pid 8 (other), pid 9 (other)"}},
       Verdict::kProblem,
       "UDP port 51310 is held by a process of uid 1000 that this user cannot see (as root the "
       "doctor names it) on 10.201.0.1; by pid 8 (other), pid 9 (other) on ::; see: ss -uapn "
       "'sport = :51310'",
       ordered_json::array(
           {"a process of uid 1000 that this user cannot see (as root the doctor names "
            "it)",
            "pid 8 (other), pid 9 (other)"})},
  };
  for (const Case& test : cases) {
    FakeHost host;
    host.sockets = test.sockets;
    host.holders = test.holders;
    const Checklist checklist = RunChecklist(kEth0, "", host, NeverStop);
    const CheckLine port = OnlyLine(checklist, "port");
    EXPECT_EQ(port.verdict, test.verdict) << test.name;
    EXPECT_EQ(port.detail, test.detail) << test.name;
    const CheckLine live = OnlyLine(checklist, "live search");
    if (test.verdict == Verdict::kOk) {
      // A free port has no figures to report, and the pass has to run; the remaining checks of the
      // loop apply to a held port only.
      EXPECT_TRUE(port.data.is_null()) << test.name;
      EXPECT_EQ(host.passes.size(), 1u) << test.name;
      continue;
    }
    EXPECT_EQ(port.data, (ordered_json{{"holders", test.holderData}})) << test.name;
    EXPECT_EQ(port.fix,
              "end that program or use it instead: one program at a time can use port 51310");
    // The pass would only fight the holder for the replies.
    EXPECT_TRUE(host.passes.empty()) << test.name;
    EXPECT_EQ(live.verdict, Verdict::kCannotTell) << test.name;
    EXPECT_EQ(live.detail, "not run: another program holds UDP port 51310") << test.name;
  }
}

// The permissions give the reason; whether a socket really opens decides the verdict.
TEST(Checklist, TheProbeLineTrustsTheSocketOverThePermissions) {
  // The two sets of facts differ only in user and group: 0 may open a raw socket as root, while
  // 65534 is neither root nor inside the empty range 1 to 0.
  const ProbeFacts root{0, {0}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl", false, "", false};
  const ProbeFacts nobody{65534, {65534}, PingGroupRange{1, 0}, 0, 0, "/usr/bin/kzd01ctl", false,
                          "",    false};
  struct Case {
    const char* name;
    ProbeFacts facts;
    std::optional<EchoSocketKind> socket;
    Verdict verdict;
    std::string detail;
    std::string fix;  // a part of it
  };
  // The four rows combine permissions that allow or bar the probe with a socket that opens or does
  // not. In rows one and two both agree and the reason from the permissions is shown; in rows
  // three and four they disagree and the socket sets the verdict.
  const Case cases[] = {
      {"root with a raw socket", root, EchoSocketKind::kRaw, Verdict::kOk,
       "the address probe can run, raw ICMP socket: runs as root", ""},
      {"barred, and no socket opens", nobody, std::nullopt, Verdict::kProblem,
       "the address probe cannot run, no ICMP socket: group 65534 not in "
       "net.ipv4.ping_group_range (1 0), not root, no cap_net_raw, no echo helper installed; a "
       "new IP address cannot be checked before it is given to a unit",
       "setcap cap_net_raw+ep /usr/bin/kzd01ctl"},
      {"barred by the facts, yet a ping socket opens", nobody, EchoSocketKind::kPing, Verdict::kOk,
       "the address probe can run: a ping ICMP socket opens", ""},
      {"allowed by the facts, yet no socket opens", root, std::nullopt, Verdict::kProblem,
       "the address probe cannot run: no ICMP socket opens, although raw ICMP socket: runs as "
       "root",
       "run as root"},
  };
  for (const Case& test : cases) {
    FakeHost host;
    host.probe = test.facts;
    host.echoSocket = test.socket;
    const CheckLine probe = OnlyLine(RunChecklist(kEth0, "", host, NeverStop), "probe");
    EXPECT_EQ(probe.verdict, test.verdict) << test.name;
    EXPECT_EQ(probe.detail, test.detail) << test.name;
    // Compared separately because the search below finds an empty text in any string, so a fix
    // that should not be there would pass unnoticed.
    EXPECT_EQ(probe.fix.empty(), test.fix.empty()) << test.name << ": " << probe.fix;
    EXPECT_NE(probe.fix.find(test.fix), std::string::npos) << test.name << ": " << probe.fix;
  }
}

TEST(Checklist, RulesThatCannotBeReadGiveOneLineThatCannotTell) {
  const std::pair<FirewallRules::Access, std::string> cases[] = {
      {FirewallRules::Access::kNeedsRoot,
       "reading the firewall's rules needs root: run sudo kzd01ctl doctor"},
      {FirewallRules::Access::kNftFailed,
       "`nft -j list ruleset` failed (is nftables installed? apt install nftables)"},
      {FirewallRules::Access::kNotJson, "`nft -j list ruleset` printed no JSON"},
  };
  for (const auto& [access, detail] : cases) {
    FakeHost host;
    // The ruleset stays the readable, empty one. If the access result were ignored, each adapter
    // would get an ok line, and OnlyLine would find two lines where one is expected.
    host.firewall.access = access;
    const std::vector<PcSide> adapters = {Adapter("eth0", "10.201.0.1"),
                                          Adapter("eth1", "198.51.100.1")};
    const CheckLine firewall = OnlyLine(RunChecklist(adapters, "", host, NeverStop), "firewall");
    EXPECT_EQ(firewall.verdict, Verdict::kCannotTell) << detail;
    EXPECT_EQ(firewall.detail, detail);
    EXPECT_TRUE(firewall.data.is_null()) << detail;
  }
}

// One inet table: a drop policy that lets in what comes on eth1, and a rule on a named set
// the walk cannot judge for what comes on eth2.
constexpr const char* kRuleset = R"({"nftables": [
  {"chain": {"family": "inet", "table": "wall", "name": "input", "type": "filter",
             "hook": "input", "prio": 0, "policy": "drop"}},
  {"rule": {"family": "inet", "table": "wall", "chain": "input", "handle": 4, "expr": [
    {"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "eth1"}},
    {"accept": null}]}},
  {"rule": {"family": "inet", "table": "wall", "chain": "input", "handle": 5, "expr": [
    {"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "eth2"}},
    {"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}},
               "right": "@trusted"}},
    {"accept": null}]}}]})";

// Traces the ruleset above for four adapters. On eth0 no rule matches and the drop policy applies;
// on eth1 the rule with handle 4 accepts. The adapter without a name matches neither interface
// rule and is dropped as well. On eth2 the result hangs on whether the sender is in the set
// @trusted, which the walk cannot know.
TEST(Checklist, TheFirewallIsJudgedForEachAdapter) {
  FakeHost host;
  host.firewall.ruleset = json::parse(kRuleset);
  PcSide unnamed = Adapter("", "10.203.0.1");
  const std::vector<PcSide> adapters = {Adapter("eth0", "10.201.0.1"),
                                        Adapter("eth1", "10.202.0.1"), unnamed,
                                        Adapter("eth2", "10.204.0.1")};
  const std::vector<CheckLine> lines =
      Lines(RunChecklist(adapters, "", host, NeverStop), "firewall");
  // An assertion that ends the test, because the checks below index the four lines directly.
  ASSERT_EQ(lines.size(), 4u);

  EXPECT_EQ(lines[0].verdict, Verdict::kProblem);
  EXPECT_EQ(lines[0].detail,
            "a unit's reply to UDP port 51310 on eth0 is dropped by table inet wall, chain input: "
            "policy drop; see: nft -a list ruleset");
  // `nft insert` puts the new rule at the head of the chain, so it is met before the other rules
  // and before the drop policy.
  EXPECT_EQ(lines[0].fix, "nft insert rule inet wall input udp dport 51310 accept");
  EXPECT_EQ(lines[0].data,
            (ordered_json{{"interface", "eth0"},
                          {"droppedBy", "table inet wall, chain input: policy drop"}}));

  EXPECT_EQ(lines[1].verdict, Verdict::kOk);
  EXPECT_EQ(lines[1].detail, "a unit's reply to UDP port 51310 on eth1 is let in (nftables)");
  EXPECT_EQ(lines[1].data, (ordered_json{{"interface", "eth1"}}));

  // An adapter without a device name is named by its address.
  EXPECT_EQ(lines[2].verdict, Verdict::kProblem);
  // A find result of 0 means that the detail begins with this text; what follows it is left open.
  EXPECT_EQ(lines[2].detail.find("a unit's reply to UDP port 51310 on 10.203.0.1 is dropped"), 0u)
      << lines[2].detail;

  EXPECT_EQ(lines[3].verdict, Verdict::kCannotTell);
  EXPECT_EQ(lines[3].detail.find("a unit's reply to UDP port 51310 on eth2: dropped by table "
                                 "inet wall, chain input: policy drop unless"),
            0u)
      << lines[3].detail;
  // An undecided drop gets no remedy: the reply may already be let in through the set.
  EXPECT_EQ(lines[3].fix, "");
}

TEST(Checklist, TheLivePassLinePointsAtWhatTheCountsShow) {
  struct Case {
    const char* name;
    LivePassCounts counts;  // accepted, badChecksum, notForThisPc, otherCommand, tooLate, units
    Verdict verdict;
    std::string fix;
  };
  const std::string nothing =
      "no reply at all: are the units powered and linked to this adapter's segment? Does the "
      "firewall line show a drop?";
  const std::string otherPc = "nothing came for this PC: is another PC on the segment searching?";
  const std::string damaged =
      "damaged datagrams: check the cabling, and that nothing else sends to UDP port 51310";
  const std::string late = "late replies are missed by the search: a busy segment or slow units";
  // Total() decides between the first two hints. All zeros means no reply at all, while 2 replies
  // for another PC and 1 to another request make 3 datagrams with none accepted, so the hint is
  // another PC. A late reply counts in the total too, which is why that row does not say "no reply
  // at all". Once something is accepted, only damaged and late datagrams are pointed out, in that
  // order.
  const Case cases[] = {
      {"replies from two units", {3, 0, 0, 0, 0, 2}, Verdict::kOk, ""},
      {"nothing at all", {0, 0, 0, 0, 0, 0}, Verdict::kProblem, nothing},
      {"only another PC's replies", {0, 0, 2, 1, 0, 0}, Verdict::kProblem, otherPc},
      {"a damaged datagram beside good ones", {2, 1, 0, 0, 0, 2}, Verdict::kProblem, damaged},
      {"nothing usable, one damaged",
       {0, 1, 0, 0, 0, 0},
       Verdict::kProblem,
       otherPc + "; " + damaged},
      {"a late reply only", {0, 0, 0, 0, 1, 0}, Verdict::kProblem, otherPc + "; " + late},
      {"damaged and late beside good ones",
       {1, 2, 0, 0, 1, 1},
       Verdict::kProblem,
       damaged + "; " + late},
  };
  for (const Case& test : cases) {
    FakeHost host;
    host.counts = test.counts;
    const CheckLine live = OnlyLine(RunChecklist(kEth0, "", host, NeverStop), "live search");
    EXPECT_EQ(live.verdict, test.verdict) << test.name;
    EXPECT_EQ(live.fix, test.fix) << test.name;
  }
}

TEST(Checklist, TheLivePassLineCountsEveryDatagram) {
  FakeHost host;
  // The total is 2 + 1 + 1 + 3 + 1 = 8; the last figure, 2 units, describes the accepted replies
  // and is not added.
  host.counts = {2, 1, 1, 3, 1, 2};
  const CheckLine live = OnlyLine(RunChecklist(kEth0, "", host, NeverStop), "live search");
  EXPECT_EQ(live.detail,
            "eth0: datagrams in 8: accepted 2 (units 2), bad checksum 1, addressed to another PC "
            "1, answering another request 3, too late 1 (after the pass's 100 ms)");
  EXPECT_EQ(live.data, (ordered_json{{"interface", "eth0"},
                                     {"units", 2},
                                     {"counts",
                                      {{"accepted", 2},
                                       {"badChecksum", 1},
                                       {"otherPc", 1},
                                       {"otherCommand", 3},
                                       {"tooLate", 1}}}}));

  // The counts set above remain in the fake and are still handed out, so the exact detail below
  // proves that a failed pass shows its reason and none of them.
  host.passProblem = "cannot open UDP port 51310 on 10.201.0.1";
  const CheckLine failed = OnlyLine(RunChecklist(kEth0, "", host, NeverStop), "live search");
  EXPECT_EQ(failed.verdict, Verdict::kCannotTell);
  EXPECT_EQ(failed.detail, "eth0: cannot open UDP port 51310 on 10.201.0.1");
}

TEST(Checklist, AStopEndsItAfterThePassItCameIn) {
  const std::vector<PcSide> adapters = {Adapter("eth0", "10.201.0.1"),
                                        Adapter("eth1", "198.51.100.1")};
  bool stopped = false;
  // Captures by reference, so RunChecklist sees the change made in the middle of the pass when it
  // asks again afterwards.
  const auto stop = [&stopped] { return stopped; };
  // Raises the stop from inside the first pass, the way an operator would interrupt a running
  // search. Before that moment `stop` answers false, so the checks ahead of the live passes are
  // complete.
  struct StopDuringPass : FakeHost {
    bool* stopped = nullptr;
    bool LivePass(const PcSide& adapter, const std::function<bool()>& stop,
                  LivePassCounts& passCounts, std::string& problem) override {
      *stopped = true;
      EXPECT_TRUE(stop()) << "the pass is handed the checklist's stop";
      // Goes on like a healthy pass, which records the adapter and returns counts: the stop must
      // not cost the line of the pass it arrived in.
      return FakeHost::LivePass(adapter, stop, passCounts, problem);
    }
  };
  StopDuringPass stopping;
  stopping.stopped = &stopped;
  const Checklist checklist = RunChecklist(adapters, "", stopping, stop);
  EXPECT_TRUE(checklist.stopped);
  // eth1 was never tried, and the single live search line belongs to eth0.
  EXPECT_EQ(stopping.passes, std::vector<std::string>{"eth0"});
  EXPECT_EQ(Lines(checklist, "live search").size(), 1u);
}

}  // namespace
}  // namespace kzd

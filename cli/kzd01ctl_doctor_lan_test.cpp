// kzd01ctl doctor on a namespaced LAN: a drop-by-default firewall in the PC host, a port held
// by another process, the probe's ability as root and as an ordinary user, and a live pass
// that counts what faulty units send. The search's hint towards the doctor is checked here too.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "nft_script.h"
#include "run_program.h"
#include "test_lan.h"

namespace kzd {
namespace {

using test::Nft;

using nlohmann::json;
using test::ProgramResult;
using test::TestLan;

constexpr const char* kUnit = R"([{
  "mac": "00:00:5E:00:53:21", "name": "Front", "ip": "10.201.0.21"}])";

const std::string kDoctorHint =
    "kzd01ctl: no unit answered; `kzd01ctl doctor` checks the adapter, the port, the firewall and "
    "what came back\n";

ProgramResult Kzd01ctl(const std::vector<std::string>& arguments, void (*beforeExec)() = nullptr) {
  return test::RunProgram(KZD01CTL_PATH, arguments, beforeExec);
}

// The doctor's JSON lines of one check.
std::vector<json> Lines(const json& report, const std::string& check) {
  std::vector<json> lines;
  for (const json& line : report["checks"]) {
    if (line["check"] == check) {
      lines.push_back(line);
    }
  }
  return lines;
}

json Doctor(int expectedExit, void (*beforeExec)() = nullptr) {
  // Another user cannot reach a build tree in a private folder: run a copy that user can.
  const test::ReachableCopy copy(KZD01CTL_PATH);
  const ProgramResult result = test::RunProgram(copy.Path(), {"--json", "doctor"}, beforeExec);
  EXPECT_EQ(result.exitCode, expectedExit) << result.out << result.err;
  const json report = json::parse(result.out, nullptr, false);
  EXPECT_FALSE(report.is_discarded()) << result.out;
  return report;
}

class DoctorLanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/sbin/nft", X_OK) != 0) {
      GTEST_SKIP() << "nft is not installed (scripts/bootstrap installs nftables)";
    }
    lan = std::make_unique<TestLan>(units, 0);
    if (!lan->Error().empty()) {
      GTEST_SKIP() << lan->Error();
    }
  }
  void TearDown() override { lan.reset(); }

  std::size_t units = 1;
  std::unique_ptr<TestLan> lan;
};

// A stateful firewall that accepts only established connections drops every reply: a reply
// to a broadcast never matches the connection the request opened.
TEST_F(DoctorLanTest, DropByDefaultFirewallHidesUnitsUntilThePortIsAllowed) {
  ASSERT_EQ(lan->StartSim(0, kUnit), "");
  ASSERT_EQ(lan->EnterPc(), "");
  const ProgramResult table = Nft(test::kDropByDefaultFirewall);
  ASSERT_EQ(table.exitCode, 0) << table.err;

  const ProgramResult hidden = Kzd01ctl({"--json", "search"});
  EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
  EXPECT_EQ(json::parse(hidden.out), json::array());
  EXPECT_EQ(hidden.err, kDoctorHint);

  json report = Doctor(1);
  std::vector<json> firewall = Lines(report, "firewall");
  ASSERT_EQ(firewall.size(), 1u) << report.dump(1);
  EXPECT_EQ(firewall[0]["verdict"], "problem");
  EXPECT_EQ(firewall[0]["droppedBy"], "table inet kzdwall, chain input: policy drop");
  EXPECT_EQ(firewall[0]["fix"], "nft insert rule inet kzdwall input udp dport 51310 accept");
  std::vector<json> live = Lines(report, "live search");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]["verdict"], "problem");
  EXPECT_EQ(live[0]["counts"]["accepted"], 0);

  // The rule the ufw profile and the firewalld service stand for.
  ASSERT_EQ(Nft(test::kAllowTheReplies).exitCode, 0);
  const ProgramResult found = Kzd01ctl({"--json", "search"});
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(json::parse(found.out).size(), 1u) << found.out;
  EXPECT_EQ(found.err, "");

  report = Doctor(0);
  firewall = Lines(report, "firewall");
  ASSERT_EQ(firewall.size(), 1u);
  EXPECT_EQ(firewall[0]["verdict"], "ok") << firewall[0];
  EXPECT_EQ(report["problems"], 0) << report.dump(1);

  // The text form: one line per check, the verdict first.
  const ProgramResult text = Kzd01ctl({"doctor"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("ok           firewall: a unit's reply to UDP port 51310 on eth0 is "
                          "let in (nftables)\n"),
            std::string::npos)
      << text.out;
}

TEST_F(DoctorLanTest, NamesTheProcessThatHoldsThePort) {
  ASSERT_EQ(lan->EnterPc(), "");
  const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(51310);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const json report = Doctor(1);
  close(holder);
  const std::vector<json> port = Lines(report, "port");
  ASSERT_EQ(port.size(), 1u);
  EXPECT_EQ(port[0]["verdict"], "problem");
  std::string comm;
  std::getline(std::ifstream("/proc/self/comm"), comm);
  const std::string me = "pid " + std::to_string(getpid()) + " (" + comm + ")";
  EXPECT_EQ(port[0]["holders"], json::array({me}));
  EXPECT_EQ(port[0]["detail"],
            "UDP port 51310 is held by " + me + " on 0.0.0.0; see: ss -uapn 'sport = :51310'");
  const std::vector<json> live = Lines(report, "live search");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]["verdict"], "cannot tell");

  EXPECT_EQ(Lines(Doctor(1), "port")[0]["verdict"], "ok") << "the port is free again";
}

// A process's name is whatever its owner chose, a local user as much as root: bytes that are
// no UTF-8, terminal controls, backslashes. The doctor names the holder escaped, in its JSON
// and in its text.
TEST_F(DoctorLanTest, EscapesTheNameOfTheProcessThatHoldsThePort) {
  ASSERT_EQ(lan->EnterPc(), "");
  struct Case {
    const char* name;
    std::string comm;   // the process's name as the kernel holds it
    std::string shown;  // as the doctor shows it
  };
  const Case cases[] = {
      {"bytes that are no UTF-8", "\xFF\xFE-holder", "\\xFF\\xFE-holder"},
      {"a terminal control", "\x1B[2J-holder", "\\x1B[2J-holder"},
      {"a backslash and a C1 control", "back\\slash\xC2\x9B", "back\\\\slash\\x9B"},
  };
  char folder[] = "/tmp/kzd-holder-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Run through a link of that name, sleep takes it as its name (comm) and, from argv[0],
    // its command line.
    const std::string link = std::string(folder) + "/" + c.comm;
    ASSERT_EQ(symlink("/bin/sleep", link.c_str()), 0);
    const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);  // left open across the exec
    ASSERT_GE(socketFd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(51310);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const pid_t holder = fork();
    if (holder == 0) {
      execl(link.c_str(), c.comm.c_str(), "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(socketFd);
    ASSERT_GT(holder, 0);
    std::string comm;
    for (int tries = 0; tries < 200 && comm != c.comm; ++tries) {
      usleep(10000);
      std::ifstream file("/proc/" + std::to_string(holder) + "/comm");
      std::getline(file, comm);
    }
    EXPECT_EQ(comm, c.comm);

    const ProgramResult asJson = Kzd01ctl({"--json", "doctor"});
    const ProgramResult asText = Kzd01ctl({"doctor"});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    unlink(link.c_str());

    // The held port is the problem found; never an abort on the name.
    EXPECT_EQ(asJson.exitCode, 1) << asJson.err;
    const std::string named = "pid " + std::to_string(holder) + " (" + c.shown + ")";
    const json report = json::parse(asJson.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << asJson.out;
    const std::vector<json> port =
        report.is_discarded() ? std::vector<json>() : Lines(report, "port");
    EXPECT_EQ(port.size(), 1u) << asJson.out;
    if (port.size() == 1) {
      EXPECT_EQ(port[0]["holders"], json::array({named}));
      EXPECT_NE(port[0]["detail"].get<std::string>().find(named), std::string::npos);
    }
    // JSON that is ASCII only, as every JSON the tool prints.
    for (const char ch : asJson.out) {
      EXPECT_TRUE((ch >= 0x20 && ch < 0x7F) || ch == '\n') << static_cast<int>(ch);
    }

    EXPECT_EQ(asText.exitCode, 1) << asText.err;
    EXPECT_NE(asText.out.find(named), std::string::npos) << asText.out;
    EXPECT_EQ(asText.out.find(c.comm), std::string::npos) << "the name raw";
  }
  rmdir(folder);
}

void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
    _exit(126);
  }
}

bool WritePingRange(const std::string& range) {
  std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
  file << range;
  file.close();
  return static_cast<bool>(file);
}

// A fresh network namespace starts with ping sockets forbidden ("1 0"), as Debian has it.
TEST_F(DoctorLanTest, TellsWhetherTheProbeCanRunAndWhy) {
  ASSERT_EQ(lan->StartSim(0, kUnit), "");
  ASSERT_EQ(lan->EnterPc(), "");
  json report = Doctor(0);
  std::vector<json> probe = Lines(report, "probe");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0]["verdict"], "ok");
  EXPECT_EQ(probe[0]["detail"], "the address probe can run, raw ICMP socket: runs as root");

  report = Doctor(1, BecomeNobody);
  probe = Lines(report, "probe");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0]["verdict"], "problem");
  EXPECT_NE(probe[0]["detail"].get<std::string>().find(
                "group 65534 not in net.ipv4.ping_group_range (1 0), not root, no cap_net_raw"),
            std::string::npos)
      << probe[0];
  EXPECT_NE(probe[0]["fix"].get<std::string>().find("setcap cap_net_raw+ep "), std::string::npos);
  // Without root the firewall cannot be read; that is no problem found.
  const std::vector<json> firewall = Lines(report, "firewall");
  ASSERT_EQ(firewall.size(), 1u);
  EXPECT_EQ(firewall[0]["verdict"], "cannot tell");
  EXPECT_EQ(report["problems"], 1) << report.dump(1);

  ASSERT_TRUE(WritePingRange("65534 65534"));
  report = Doctor(0, BecomeNobody);
  probe = Lines(report, "probe");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0]["detail"],
            "the address probe can run, ping sockets: group 65534 is in "
            "net.ipv4.ping_group_range (65534 65534)");
}

class DoctorLivePassTest : public DoctorLanTest {
 protected:
  DoctorLivePassTest() { units = 4; }
};

// One healthy unit, one whose replies are damaged, one that sends a frame for another PC
// before its reply, and one that answers after the pass: each datagram lands in its count.
TEST_F(DoctorLivePassTest, CountsEachDatagramByWhyItWasKeptOrDropped) {
  ASSERT_EQ(lan->StartSim(0, kUnit), "");
  ASSERT_EQ(lan->StartSim(1, R"([{"mac": "00:00:5E:00:53:22", "ip": "10.201.0.22",
                                 "faults": {"corruptChecksum": true}}])"),
            "");
  ASSERT_EQ(lan->StartSim(2, R"([{"mac": "00:00:5E:00:53:23", "ip": "10.201.0.23",
                                 "faults": {"foreignFramesFirst": 1}}])"),
            "");
  ASSERT_EQ(lan->StartSim(3, R"([{"mac": "00:00:5E:00:53:24", "ip": "10.201.0.24",
                                 "faults": {"replyDelayMs": 400}}])"),
            "");
  ASSERT_EQ(lan->EnterPc(), "");

  const json report = Doctor(1);
  const std::vector<json> live = Lines(report, "live search");
  ASSERT_EQ(live.size(), 1u) << report.dump(1);
  EXPECT_EQ(live[0]["verdict"], "problem");
  EXPECT_EQ(live[0]["interface"], "eth0");
  EXPECT_EQ(live[0]["units"], 2);
  EXPECT_EQ(live[0]["counts"], (json{{"accepted", 2},
                                     {"badChecksum", 1},
                                     {"otherPc", 1},
                                     {"otherCommand", 0},
                                     {"tooLate", 1}}));
  EXPECT_NE(live[0]["fix"].get<std::string>().find("damaged datagrams"), std::string::npos);
  EXPECT_NE(live[0]["fix"].get<std::string>().find("late replies"), std::string::npos);
  EXPECT_EQ(report["problems"], 1) << report.dump(1);
}

}  // namespace
}  // namespace kzd

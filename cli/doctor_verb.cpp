// kzd01ctl doctor: a checklist of what keeps units from being found or set on this PC, each
// line with a verdict and, for a problem, how to fix it.
#include <dirent.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "address_text.h"
#include "cli_output.h"
#include "doctor_report.h"
#include "echo_privilege.h"
#include "echo_probe.h"
#include "exit_codes.h"
#include "firewall_walk.h"
#include "host_setup.h"
#include "interrupt_signal.h"
#include "iptables_save.h"
#include "live_search_pass.h"
#include "probe_ability.h"
#include "proc_net_udp.h"
#include "search_adapters.h"
#include "verb.h"

namespace kzd::cli {

namespace {

const std::string kPortText = kPcPortText;
const std::string kSeeHolders = "see: ss -uapn 'sport = :" + kPortText + "'";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<CheckLine> AdapterLines(const std::vector<PcSide>& adapters,
                                    const std::string& problem) {
  if (adapters.empty()) {
    return {{"adapter", Verdict::kProblem, "no adapter to search: " + problem,
             "bring up the adapter on the units' segment, or name it with --interface NAME "
             "(ip -br addr lists them)",
             nullptr}};
  }
  std::vector<CheckLine> lines;
  for (const PcSide& adapter : adapters) {
    lines.push_back({"adapter",
                     Verdict::kOk,
                     adapter.adapterName + " " + adapter.address + "/" + adapter.mask + ", MAC " +
                         MacText(adapter.mac) + ", broadcast " + adapter.broadcast,
                     "",
                     {{"interface", adapter.adapterName}, {"address", adapter.address}}});
  }
  return lines;
}

// The processes with a descriptor on the socket with this inode: "pid 123 (kzd01-sim)".
std::string SocketHolders(unsigned long inode) {
  std::string holders;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) {
    return holders;
  }
  while (const dirent* process = readdir(processes)) {
    const std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* descriptors = opendir(fdDir.c_str());
    if (descriptors == nullptr) {
      continue;  // another user's process, unless we are root
    }
    while (const dirent* descriptor = readdir(descriptors)) {
      char target[64]{};
      const std::string link = fdDir + "/" + descriptor->d_name;
      const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && SocketInode(std::string_view(target, length)) == inode) {
        std::string command = ReadFile("/proc/" + pid + "/comm");
        while (!command.empty() && command.back() == '\n') {
          command.pop_back();
        }
        holders += (holders.empty() ? "" : ", ") + ("pid " + pid + " (" + command + ")");
        break;
      }
    }
    closedir(descriptors);
  }
  closedir(processes);
  return holders;
}

CheckLine PortLine() {
  std::vector<UdpSocketEntry> sockets;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    for (const UdpSocketEntry& entry : ParseProcNetUdp(ReadFile(table))) {
      if (entry.localPort == std::stoi(kPortText)) {
        sockets.push_back(entry);
      }
    }
  }
  if (sockets.empty()) {
    return {"port", Verdict::kOk, "UDP port " + kPortText + " is free", "", nullptr};
  }
  std::string detail = "UDP port " + kPortText + " is held";
  nlohmann::ordered_json holders = nlohmann::ordered_json::array();
  for (const UdpSocketEntry& entry : sockets) {
    std::string holder = SocketHolders(entry.inode);
    if (holder.empty()) {
      holder = "a process of uid " + std::to_string(entry.uid) +
               " that this user cannot see (as root the doctor names it)";
    }
    detail += (holders.empty() ? " by " : "; by ") + holder + " on " + entry.localAddress;
    holders.push_back(holder);
  }
  return {"port",
          Verdict::kProblem,
          detail + "; " + kSeeHolders,
          "end that program or use it instead: one program at a time can use port " + kPortText,
          {{"holders", holders}}};
}

CheckLine ProbeLine() {
  ProbeFacts facts;
  facts.euid = geteuid();
  facts.groups.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgroups(count, groups.data()) == count) {
      facts.groups.insert(facts.groups.end(), groups.begin(), groups.end());
    }
  }
  facts.pingRange = ParsePingGroupRange(ReadFile("/proc/sys/net/ipv4/ping_group_range"));
  const std::string status = ReadFile("/proc/self/status");
  facts.capEffective = StatusCapabilities(status, "CapEff");
  facts.capPermitted = StatusCapabilities(status, "CapPrm");
  facts.keptRawSocket = KeptRawEchoSocket() >= 0;
  char path[4096]{};
  if (readlink("/proc/self/exe", path, sizeof path - 1) > 0) {
    facts.programPath = path;
  }
  const ProbeAbility ability = AssessProbe(facts);
  // What the system reports is the reason; whether a socket opens is the verdict.
  const EchoSocket socket;
  if (socket.IsOpen() == ability.canRun) {
    return {"probe", ability.canRun ? Verdict::kOk : Verdict::kProblem,
            "the address probe " + std::string(ability.canRun ? "can run, " : "cannot run, ") +
                ability.reason,
            ability.fix, nullptr};
  }
  if (socket.IsOpen()) {
    return {"probe", Verdict::kOk,
            std::string("the address probe can run: a ") +
                (socket.Kind() == EchoSocketKind::kPing ? "ping" : "raw") + " ICMP socket opens",
            "", nullptr};
  }
  return {"probe", Verdict::kProblem,
          "the address probe cannot run: no ICMP socket opens, although " + ability.reason,
          "run as root", nullptr};
}

// What a program printed on stdout, and whether it ran and succeeded.
bool ProgramOutput(const std::string& command, std::string& text) {
  FILE* output = popen((command + " 2>/dev/null").c_str(), "r");
  if (output == nullptr) {
    return false;
  }
  char buffer[4096];
  while (const std::size_t read = fread(buffer, 1, sizeof buffer, output)) {
    text.append(buffer, read);
  }
  return pclose(output) == 0;
}

// The first of these programs that is installed; empty when none is.
std::string Installed(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (access(path, X_OK) == 0) {
      return path;
    }
  }
  return "";
}

// `nft -j list ruleset`, or why it could not be read.
bool ReadRuleset(nlohmann::json& ruleset, std::string& problem) {
  const std::string nft = Installed({"/usr/sbin/nft", "/sbin/nft"});
  std::string text;
  if (nft.empty() || !ProgramOutput(nft + " -j list ruleset", text)) {
    problem = "`nft -j list ruleset` failed (is nftables installed? apt install nftables)";
    return false;
  }
  ruleset = nlohmann::json::parse(text, nullptr, false);
  if (ruleset.is_discarded()) {
    problem = "`nft -j list ruleset` printed no JSON";
    return false;
  }
  return true;
}

// The iptables-nft rules (ufw's, for one), which tell what nft shows only by a match's name.
SavedRules ReadIptablesRules() {
  const std::string save = Installed({"/usr/sbin/iptables-nft-save", "/sbin/iptables-nft-save"});
  std::string text;
  if (save.empty() || !ProgramOutput(save, text)) {
    return {};
  }
  return ParseIptablesSave(text);
}

std::vector<CheckLine> FirewallLines(const std::vector<PcSide>& adapters) {
  if (geteuid() != 0) {
    return {{"firewall", Verdict::kCannotTell,
             "reading the firewall's rules needs root: run sudo kzd01ctl doctor", "", nullptr}};
  }
  nlohmann::json ruleset;
  std::string problem;
  if (!ReadRuleset(ruleset, problem)) {
    return {{"firewall", Verdict::kCannotTell, problem, "", nullptr}};
  }
  const SavedRules saved = ReadIptablesRules();
  std::vector<CheckLine> lines;
  for (const PcSide& adapter : adapters) {
    const std::string reply = "a unit's reply to UDP port " + kPortText + " on " +
                              (adapter.adapterName.empty() ? adapter.address : adapter.adapterName);
    const FirewallVerdict verdict = JudgeUnitReply(ruleset, adapter.adapterName, saved);
    switch (verdict.kind) {
      case FirewallVerdict::Kind::kAccepted:
        lines.push_back({"firewall",
                         Verdict::kOk,
                         reply + " is let in (nftables)",
                         "",
                         {{"interface", adapter.adapterName}}});
        break;
      case FirewallVerdict::Kind::kDropped:
        lines.push_back({"firewall",
                         Verdict::kProblem,
                         reply + " is dropped by " + verdict.where + "; see: nft -a list ruleset",
                         verdict.fix,
                         {{"interface", adapter.adapterName}, {"droppedBy", verdict.where}}});
        break;
      case FirewallVerdict::Kind::kUnclear:
        lines.push_back({"firewall",
                         Verdict::kCannotTell,
                         reply + ": " + verdict.where,
                         "",
                         {{"interface", adapter.adapterName}}});
        break;
    }
  }
  return lines;
}

CheckLine LivePassLine(const PcSide& adapter) {
  const std::string name = adapter.adapterName.empty() ? adapter.address : adapter.adapterName;
  LivePassCounts counts;
  std::string problem;
  if (!RunLivePass(adapter, counts, problem)) {
    return {"live search", Verdict::kCannotTell, name + ": " + problem, "", nullptr};
  }
  const nlohmann::ordered_json data = {{"interface", adapter.adapterName},
                                       {"units", counts.units},
                                       {"counts",
                                        {{"accepted", counts.accepted},
                                         {"badChecksum", counts.badChecksum},
                                         {"otherPc", counts.notForThisPc},
                                         {"otherCommand", counts.otherCommand},
                                         {"tooLate", counts.tooLate}}}};
  const auto count = [](const char* what, int n) {
    return std::string(what) + " " + std::to_string(n);
  };
  const std::string detail = name + ": " + count("datagrams in", counts.Total()) + ": " +
                             count("accepted", counts.accepted) + " (" +
                             count("units", counts.units) + "), " +
                             count("bad checksum", counts.badChecksum) + ", " +
                             count("addressed to another PC", counts.notForThisPc) + ", " +
                             count("answering another request", counts.otherCommand) + ", " +
                             count("too late", counts.tooLate) + " (after the pass's " +
                             std::to_string(kLivePassReadMs) + " ms)";
  std::string fix;
  if (counts.Total() == 0) {
    fix =
        "no reply at all: are the units powered and linked to this adapter's segment? Does the "
        "firewall line show a drop?";
  } else if (counts.accepted == 0) {
    fix = "nothing came for this PC: is another PC on the segment searching?";
  }
  if (counts.badChecksum > 0) {
    fix += std::string(fix.empty() ? "" : "; ") +
           "damaged datagrams: check the cabling, and that nothing else sends to UDP port " +
           kPortText;
  }
  if (counts.tooLate > 0) {
    fix += std::string(fix.empty() ? "" : "; ") +
           "late replies are missed by the search: a busy segment or slow units";
  }
  return {"live search", fix.empty() ? Verdict::kOk : Verdict::kProblem, detail, fix, data};
}

int RunDoctor(const GlobalOptions& options) {
  {
    // A mistyped --interface is a bad command line, as for every verb.
    UnitLink comm;
    HostAdapter host(comm);
    if (const int status = SelectInterface(host, options); status != kExitDone) {
      return status;
    }
  }
  std::vector<PcSide> adapters;
  std::string adapterProblem;
  SearchAdapters(options, adapters, adapterProblem);
  std::vector<CheckLine> lines = AdapterLines(adapters, adapterProblem);
  const CheckLine port = PortLine();
  lines.push_back(port);
  lines.push_back(ProbeLine());
  for (const CheckLine& line : FirewallLines(adapters)) {
    lines.push_back(line);
  }
  for (const PcSide& adapter : adapters) {
    if (port.verdict == Verdict::kProblem) {
      lines.push_back({"live search", Verdict::kCannotTell,
                       "not run: another program holds UDP port " + kPortText, "", nullptr});
      break;
    }
    lines.push_back(LivePassLine(adapter));
    if (InterruptSignal() != 0) {
      return kExitFailed;  // main tells where the signal stopped it
    }
  }
  if (options.json) {
    PrintJson(ReportJson(lines));
  } else {
    std::cout << ReportText(lines);
  }
  return ReportExitStatus(lines);
}

}  // namespace

Verb AddDoctorVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "doctor", "Check what keeps units from being found: adapter, port, probe, firewall, replies");
  return {command, [&options] { return RunDoctor(options); }};
}

}  // namespace kzd::cli

/*
 * Gathers the doctor's facts from the running system and hands the text to the parsers, which do
 * the interpreting. Sockets, their holders and permissions come from /proc and system calls, the
 * firewall from programs run through a pipe, and the live pass from RunLivePass. An inode from
 * UdpSockets can be passed to SocketHolders to find the processes behind a port. The class keeps
 * no state, so its methods can be called in any order and each call reads afresh.
 */
#include "system_host_facts.h"

#include <dirent.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "echo_helper.h"
#include "echo_privilege.h"

namespace kzd {

namespace {

// A file that cannot be opened gives an empty string, which the parsers used here turn into no
// entries or no value.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a program printed on stdout, and whether it ran and succeeded.
bool ProgramOutput(const std::string& command, std::string& text) {
  // The command goes through a shell, with its error output discarded so that it does not mix with
  // the doctor's own.
  FILE* output = popen((command + " 2>/dev/null").c_str(), "r");
  if (output == nullptr) {
    return false;
  }
  char buffer[4096];
  while (const std::size_t read = fread(buffer, 1, sizeof buffer, output)) {
    text.append(buffer, read);
  }
  // The exit status is known only after closing. On failure `text` may already hold partial
  // output, so callers must look at the result first.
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

// The iptables-nft rules (ufw's, for one), which tell what nft shows only by a match's name.
SavedRules ReadIptablesRules() {
  const std::string save = Installed({"/usr/sbin/iptables-nft-save", "/sbin/iptables-nft-save"});
  std::string text;
  // No rules come back both when the program is absent and when it fails; the caller sees no
  // difference.
  if (save.empty() || !ProgramOutput(save, text)) {
    return {};
  }
  return ParseIptablesSave(text);
}

// Whether one of the process's descriptors is the socket with this inode.
bool HoldsSocket(const std::string& pid, unsigned long inode) {
  const std::string fdDir = "/proc/" + pid + "/fd";
  DIR* descriptors = opendir(fdDir.c_str());
  if (descriptors == nullptr) {
    return false;  // another user's process, unless we are root
  }
  bool holds = false;
  while (const dirent* descriptor = readdir(descriptors)) {
    char target[64]{};
    const std::string link = fdDir + "/" + descriptor->d_name;
    // readlink adds no terminator, so the view below is built from the returned length. A socket
    // link is short enough for the buffer; a longer path is merely cut.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && SocketInode(std::string_view(target, length)) == inode) {
      holds = true;
      break;
    }
  }
  closedir(descriptors);
  return holds;
}

std::string CommandName(const std::string& pid) {
  std::string command = ReadFile("/proc/" + pid + "/comm");
  // The kernel ends the name with a newline, which would otherwise break the holder list.
  while (!command.empty() && command.back() == '\n') {
    command.pop_back();
  }
  return command;
}

}  // namespace

std::vector<UdpSocketEntry> SystemHostFacts::UdpSockets() {
  std::vector<UdpSocketEntry> sockets;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    for (const UdpSocketEntry& entry : ParseProcNetUdp(ReadFile(table))) {
      sockets.push_back(entry);
    }
  }
  return sockets;
}

std::string SystemHostFacts::SocketHolders(unsigned long inode) {
  std::string holders;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) {
    return holders;
  }
  while (const dirent* process = readdir(processes)) {
    const std::string pid = process->d_name;
    // Only all-digit entries of /proc are processes. Two holders read as "pid 12 (a), pid 34 (b)".
    if (pid.find_first_not_of("0123456789") == std::string::npos && HoldsSocket(pid, inode)) {
      holders += (holders.empty() ? "" : ", ") + ("pid " + pid + " (" + CommandName(pid) + ")");
    }
  }
  closedir(processes);
  return holders;
}

ProbeFacts SystemHostFacts::ProbePermissions() {
  ProbeFacts facts;
  facts.euid = geteuid();
  // The effective group goes first because BarredFix suggests the front one. It may appear again
  // among the supplementary groups, which does no harm to the range check.
  facts.groups.push_back(getegid());
  // The first call only asks for the number of groups. If the second call returns a different
  // number, the supplementary groups are left out.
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
  facts.helperPath = FindEchoHelper();
  if (!facts.helperPath.empty()) {
    char attribute[64]{};
    const ssize_t size =
        getxattr(facts.helperPath.c_str(), "security.capability", attribute, sizeof attribute);
    // A missing attribute gives -1, so the size is tested before it is converted to an unsigned
    // length.
    facts.helperHasNetRaw =
        size > 0 && FileCapabilityGrantsNetRaw({attribute, static_cast<std::size_t>(size)});
  }
  char path[4096]{};
  // The zeroed buffer and the byte held back supply the terminator that readlink omits. On failure
  // the path stays empty and BarredFix falls back to the bare program name.
  if (readlink("/proc/self/exe", path, sizeof path - 1) > 0) {
    facts.programPath = path;
  }
  return facts;
}

std::optional<EchoSocketKind> SystemHostFacts::OpenEchoSocket() {
  // Really opens a socket instead of inferring from permissions, so the answer can be set against
  // AssessProbe's. The local socket exists only for this call.
  const EchoSocket socket;
  if (socket.IsOpen()) {
    return socket.Kind();
  }
  // Where this process opens none, the probe runs in the helper: what opens there counts.
  const std::string& helper = FindEchoHelper();
  const std::string kind = helper.empty() ? "" : CheckEchoHelper(helper);
  if (kind == "ping") {
    return EchoSocketKind::kPing;
  }
  if (kind == "raw") {
    return EchoSocketKind::kRaw;
  }
  return std::nullopt;
}

FirewallRules SystemHostFacts::ReadFirewall() {
  FirewallRules rules;
  // Checked before running nft, so that lack of root is reported as such and not as a failed
  // program.
  if (geteuid() != 0) {
    rules.access = FirewallRules::Access::kNeedsRoot;
    return rules;
  }
  const std::string nft = Installed({"/usr/sbin/nft", "/sbin/nft"});
  std::string text;
  if (nft.empty() || !ProgramOutput(nft + " -j list ruleset", text)) {
    rules.access = FirewallRules::Access::kNftFailed;
    return rules;
  }
  // The `false` turns off exceptions: bad JSON comes back as a discarded value, which the next
  // test catches.
  rules.ruleset = nlohmann::json::parse(text, nullptr, false);
  if (rules.ruleset.is_discarded()) {
    rules.access = FirewallRules::Access::kNotJson;
    return rules;
  }
  // Supplementary detail: if it cannot be read, `saved` is empty and the ruleset is still returned
  // without changing `access`.
  rules.saved = ReadIptablesRules();
  return rules;
}

bool SystemHostFacts::LivePass(const PcSide& adapter, const std::function<bool()>& stop,
                               LivePassCounts& counts, std::string& problem) {
  return RunLivePass(adapter, stop, counts, problem);
}

}  // namespace kzd

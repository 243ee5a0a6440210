/*
 * Turns facts about the PC into a list of worded verdicts, in a fixed order. ChecklistAdapters
 * supplies the adapters, or the reason there are none, and RunChecklist passes them to one builder
 * per check, which asks HostFacts for what it needs. The port line steers the rest: while the port
 * is held, no live pass runs. The builders join raw host text freely, because RunChecklist escapes
 * the finished lines in one last step.
 */
#include "checklist.h"

#include <optional>
#include <utility>

#include "address_text.h"
#include "firewall_walk.h"
#include "live_search_pass.h"
#include "probe_ability.h"
#include "proc_net_udp.h"
#include "terminal_text.h"
#include "wire_format.h"

namespace kzd {

namespace {

// Must stay above kSeeHolders, which is built from it: objects in one source file are initialized
// in the order of their definitions.
const std::string kPortText = kPcPortText;
const std::string kSeeHolders = "see: ss -uapn 'sport = :" + kPortText + "'";

// How the lines name an adapter: by its device, or by its address where the device is unknown.
std::string AdapterLabel(const PcSide& adapter) {
  return adapter.adapterName.empty() ? adapter.address : adapter.adapterName;
}

// `problem` is read only when the list is empty; that case gives a single problem line, so the
// result always has at least one line.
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

// Collects the holders as text and as JSON in one walk over the sockets; an empty `holders` at the
// end is what means "free". The local address is not compared, so a holder on a single address or
// on IPv6 counts too.
CheckLine PortLine(HostFacts& host) {
  std::string detail = "UDP port " + kPortText + " is held";
  nlohmann::ordered_json holders = nlohmann::ordered_json::array();
  for (const UdpSocketEntry& entry : host.UdpSockets()) {
    if (entry.localPort != kPcPort) {
      continue;
    }
    std::string holder = host.SocketHolders(entry.inode);
    if (holder.empty()) {
      holder = "a process of uid " + std::to_string(entry.uid) +
               " that this user cannot see (as root the doctor names it)";
    }
    // Has to come before the push_back, since an empty `holders` marks the first entry: the text
    // reads "is held by A on X; by B on Y".
    detail += (holders.empty() ? " by " : "; by ") + holder + " on " + entry.localAddress;
    holders.push_back(holder);
  }
  if (holders.empty()) {
    return {"port", Verdict::kOk, "UDP port " + kPortText + " is free", "", nullptr};
  }
  return {"port",
          Verdict::kProblem,
          detail + "; " + kSeeHolders,
          "end that program or use it instead: one program at a time can use port " + kPortText,
          {{"holders", holders}}};
}

// Compares what the permissions promise with what opening a socket showed. If both agree, the line
// takes the reason and fix from AssessProbe; if not, the socket decides and the wording says so.
CheckLine ProbeLine(const ProbeFacts& facts, std::optional<EchoSocketKind> socket) {
  const ProbeAbility ability = AssessProbe(facts);
  // What the system reports is the reason; whether a socket opens is the verdict.
  if (socket.has_value() == ability.canRun) {
    return {"probe", ability.canRun ? Verdict::kOk : Verdict::kProblem,
            "the address probe " + std::string(ability.canRun ? "can run, " : "cannot run, ") +
                ability.reason,
            ability.fix, nullptr};
  }
  // The two sources disagree from here on. A socket that opens means the permissions said no, so
  // their reason is left out: it would contradict the verdict.
  if (socket) {
    return {"probe", Verdict::kOk,
            std::string("the address probe can run: a ") +
                (*socket == EchoSocketKind::kPing ? "ping" : "raw") + " ICMP socket opens",
            "", nullptr};
  }
  return {"probe", Verdict::kProblem,
          "the address probe cannot run: no ICMP socket opens, although " + ability.reason,
          "run as root", nullptr};
}

// Why the firewall's rules could not be read; empty when they were.
std::string UnreadRulesReason(FirewallRules::Access access) {
  // FirewallLines takes an empty result for rules that were read, so each new way of failing needs
  // a case with a text of its own.
  switch (access) {
    case FirewallRules::Access::kRead:
      return "";
    case FirewallRules::Access::kNeedsRoot:
      return "reading the firewall's rules needs root: run sudo kzd01ctl doctor";
    case FirewallRules::Access::kNftFailed:
      return "`nft -j list ruleset` failed (is nftables installed? apt install nftables)";
    case FirewallRules::Access::kNotJson:
      return "`nft -j list ruleset` printed no JSON";
  }
  return "";
}

CheckLine FirewallLine(const PcSide& adapter, const FirewallVerdict& verdict) {
  const std::string reply =
      "a unit's reply to UDP port " + kPortText + " on " + AdapterLabel(adapter);
  switch (verdict.kind) {
    case FirewallVerdict::Kind::kAccepted:
      break;
    case FirewallVerdict::Kind::kDropped:
      return {"firewall",
              Verdict::kProblem,
              reply + " is dropped by " + verdict.where + "; see: nft -a list ruleset",
              verdict.fix,
              {{"interface", adapter.adapterName}, {"droppedBy", verdict.where}}};
    // `where` holds the whole explanation here, such as "dropped by ... unless ...", so it follows
    // the colon as it is. No fix is offered, since no drop is established.
    case FirewallVerdict::Kind::kUnclear:
      return {"firewall",
              Verdict::kCannotTell,
              reply + ": " + verdict.where,
              "",
              {{"interface", adapter.adapterName}}};
  }
  return {"firewall",
          Verdict::kOk,
          reply + " is let in (nftables)",
          "",
          {{"interface", adapter.adapterName}}};
}

// Unreadable rules concern the whole PC and give one line, however many adapters there are.
// Otherwise the rules, read once, are judged for each adapter, and an empty adapter list gives no
// line.
std::vector<CheckLine> FirewallLines(const std::vector<PcSide>& adapters,
                                     const FirewallRules& rules) {
  const std::string unread = UnreadRulesReason(rules.access);
  if (!unread.empty()) {
    return {{"firewall", Verdict::kCannotTell, unread, "", nullptr}};
  }
  std::vector<CheckLine> lines;
  for (const PcSide& adapter : adapters) {
    lines.push_back(
        FirewallLine(adapter, JudgeUnitReply(rules.ruleset, adapter.adapterName, rules.saved)));
  }
  return lines;
}

// The units stand in brackets behind the accepted replies because they are not a further kind of
// datagram: 3 accepted replies may come from 2 units.
std::string LivePassDetail(const PcSide& adapter, const LivePassCounts& counts) {
  const auto count = [](const char* what, int n) {
    return std::string(what) + " " + std::to_string(n);
  };
  return AdapterLabel(adapter) + ": " + count("datagrams in", counts.Total()) + ": " +
         count("accepted", counts.accepted) + " (" + count("units", counts.units) + "), " +
         count("bad checksum", counts.badChecksum) + ", " +
         count("addressed to another PC", counts.notForThisPc) + ", " +
         count("answering another request", counts.otherCommand) + ", " +
         count("too late", counts.tooLate) + " (after the pass's " +
         std::to_string(kLivePassReadMs) + " ms)";
}

// What the counts point at; empty when the pass looks healthy.
std::string LivePassFix(const LivePassCounts& counts) {
  // The first two hints exclude each other; the damaged and late ones are added behind "; ". One
  // damaged datagram and nothing else gives Total() 1 and accepted 0, hence "nothing came for this
  // PC..." followed by "damaged datagrams...". Replies for another PC or to another request raise
  // no hint once something was accepted.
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
  return fix;
}

CheckLine LivePassLine(const PcSide& adapter, HostFacts& host, const std::function<bool()>& stop) {
  LivePassCounts counts;
  std::string problem;
  // A pass that could not run says nothing about the units, so its counts are ignored and the
  // verdict stays open.
  if (!host.LivePass(adapter, stop, counts, problem)) {
    return {"live search", Verdict::kCannotTell, AdapterLabel(adapter) + ": " + problem, "",
            nullptr};
  }
  const nlohmann::ordered_json data = {{"interface", adapter.adapterName},
                                       {"units", counts.units},
                                       {"counts",
                                        {{"accepted", counts.accepted},
                                         {"badChecksum", counts.badChecksum},
                                         {"otherPc", counts.notForThisPc},
                                         {"otherCommand", counts.otherCommand},
                                         {"tooLate", counts.tooLate}}}};
  std::string fix = LivePassFix(counts);
  // LivePassLine has no other test of health than an empty fix, and it must be read before `fix`
  // is moved into the line.
  const Verdict verdict = fix.empty() ? Verdict::kOk : Verdict::kProblem;
  return {"live search", verdict, LivePassDetail(adapter, counts), std::move(fix), data};
}

// Every string in the value escaped as TerminalTextOfUtf8 escapes it.
void EscapeStrings(nlohmann::ordered_json& value) {
  // Walks arrays and objects down to their strings; numbers and null stay as they are. Iterating
  // an object yields its values only, so the keys, which are fixed words from the builders above,
  // are not touched.
  if (value.is_string()) {
    value = TerminalTextOfUtf8(value.get_ref<const std::string&>());
  } else if (value.is_structured()) {
    for (nlohmann::ordered_json& item : value) {
      EscapeStrings(item);
    }
  }
}

// The lines carry text from outside the tool: process and adapter names, firewall rules, the
// program's path. Any of it may hold bytes that are no UTF-8 or control characters meant for a
// terminal; escaped once here, every front end can show and print the lines as they are. The
// tool's own words are plain ASCII without backslashes, which the escaping leaves alone.
void EscapeHostText(CheckLine& line) {
  line.detail = TerminalTextOfUtf8(line.detail);
  line.fix = TerminalTextOfUtf8(line.fix);
  EscapeStrings(line.data);
}

}  // namespace

std::string VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk:
      return "ok";
    case Verdict::kProblem:
      return "problem";
    case Verdict::kCannotTell:
      return "cannot tell";
  }
  return "";
}

bool ChecklistAdapters(HostAdapter& host, std::vector<PcSide>& adapters,
                       std::string& adapterProblem) {
  adapters = host.ListSearchSides();
  // On success `adapterProblem` is left as the caller had it.
  if (!adapters.empty()) {
    return true;
  }
  adapterProblem = host.interfaceName.empty()
                       ? "no adapter is up, broadcast-capable and has an IPv4 address"
                       : "adapter \"" + host.interfaceName + "\" has no IPv4 address";
  return false;
}

Checklist RunChecklist(const std::vector<PcSide>& adapters, const std::string& adapterProblem,
                       HostFacts& host, const std::function<bool()>& stop) {
  Checklist checklist;
  std::vector<CheckLine>& lines = checklist.lines;
  lines = AdapterLines(adapters, adapterProblem);
  // Kept as a copy because the loop below needs its verdict again, and a reference into `lines`
  // could dangle when later push_backs make the vector grow.
  const CheckLine port = PortLine(host);
  lines.push_back(port);
  const ProbeFacts probeFacts = host.ProbePermissions();
  lines.push_back(ProbeLine(probeFacts, host.OpenEchoSocket()));
  for (CheckLine& line : FirewallLines(adapters, host.ReadFirewall())) {
    lines.push_back(std::move(line));
  }
  for (const PcSide& adapter : adapters) {
    // The holder blocks the port for the whole PC, so one line stands for all adapters and the
    // loop ends. Without adapters the loop body never runs and there is no live search line.
    if (port.verdict == Verdict::kProblem) {
      lines.push_back({"live search", Verdict::kCannotTell,
                       "not run: another program holds UDP port " + kPortText, "", nullptr});
      break;
    }
    lines.push_back(LivePassLine(adapter, host, stop));
    // Asked after the line is stored, so the interrupted pass keeps its line: a stop during the
    // first of two passes leaves one live search line.
    if (stop()) {
      checklist.stopped = true;
      break;
    }
  }
  // Stays the last step: a line added after this loop would go out unescaped.
  for (CheckLine& line : lines) {
    EscapeHostText(line);
  }
  return checklist;
}

}  // namespace kzd

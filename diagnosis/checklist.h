// The checklist of what keeps units from being found or set on this PC, as `kzd01ctl doctor`
// prints it and the GUI shows it: one line per check with a verdict and, for a problem, how to
// fix it. The lines are built from the facts a HostFacts hands in, so every front end says the
// same in the same words; turning them into console text or JSON is the front end's part.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "host_adapter.h"
#include "host_facts.h"
#include "unit_link.h"

namespace kzd {

enum class Verdict { kOk, kProblem, kCannotTell };

// "ok", "problem" or "cannot tell".
std::string VerdictText(Verdict verdict);

struct CheckLine {
  std::string check;  // "adapter", "port", "probe", "firewall", "live search"
  Verdict verdict = Verdict::kOk;
  std::string detail;
  std::string fix;              // a problem's remedy; empty otherwise
  nlohmann::ordered_json data;  // figures a script may want (an object), or null
};

struct Checklist {
  std::vector<CheckLine> lines;
  bool stopped = false;  // `stop` ended it during the live passes; lines are missing
};

// The adapters the checklist looks at: every adapter a search through `host` goes through (its
// chosen interface alone, when it has one). False, with why in `adapterProblem`, when there is
// none.
bool ChecklistAdapters(HostAdapter& host, std::vector<PcSide>& adapters,
                       std::string& adapterProblem);

// The checks in order: each adapter a search goes through (`adapters`; when there is none,
// `adapterProblem` says why), who holds UDP port 51310, whether the address probe can run, the
// firewall's verdict on a unit's reply per adapter, and a live search pass out of each adapter
// (none while another program holds the port). `stop` is asked during and after each pass.
Checklist RunChecklist(const std::vector<PcSide>& adapters, const std::string& adapterProblem,
                       HostFacts& host, const std::function<bool()>& stop);

}  // namespace kzd

// kzd01ctl doctor: the checklist of what keeps units from being found or set on this PC
// (checklist.h), gathered from this system and printed as text or JSON.
#include <iostream>
#include <string>
#include <vector>

#include "checklist.h"
#include "checklist_report.h"
#include "cli_output.h"
#include "doctor_report.h"
#include "exit_codes.h"
#include "host_setup.h"
#include "interrupt_signal.h"
#include "search_adapters.h"
#include "system_host_facts.h"
#include "verb.h"

namespace kzd::cli {

namespace {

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
  SystemHostFacts facts;
  const Checklist checklist =
      RunChecklist(adapters, adapterProblem, facts, [] { return InterruptSignal() != 0; });
  if (checklist.stopped) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  if (options.json) {
    PrintJson(ReportJson(checklist.lines));
  } else {
    std::cout << ReportText(checklist.lines);
  }
  return ReportExitStatus(checklist.lines);
}

}  // namespace

Verb AddDoctorVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command = app.add_subcommand(
      "doctor", "Check what keeps units from being found: adapter, port, probe, firewall, replies");
  return {command, [&options] { return RunDoctor(options); }};
}

}  // namespace kzd::cli

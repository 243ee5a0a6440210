// kzd01ctl probe A.B.C.D: whether an address is answered (in use) before giving it to a unit.
#include "address_text.h"
#include "cli_output.h"
#include "echo_helper.h"
#include "echo_probe.h"
#include "exit_codes.h"
#include "host_setup.h"
#include "interrupt_signal.h"
#include "poll_loop.h"
#include "verb.h"

namespace kzd::cli {

namespace {

int RunProbe(const GlobalOptions& options, const std::string& addressText) {
  const std::optional<std::uint32_t> address = ParseDottedAddress(addressText);
  if (!address) {
    PrintMessage("malformed IPv4 address \"" + addressText +
                 "\": expected A.B.C.D with four numbers 0-255");
    return kExitBadInput;
  }
  // The probe follows the routing table; the adapter name is still checked so that a
  // mistyped --interface never goes unnoticed.
  UnitLink comm;
  HostAdapter host(comm);
  if (const int status = SelectInterface(host, options); status != kExitDone) {
    return status;
  }
  PollLoop waits;
  StopOnInterrupt(waits);
  int result = kProbeImpossible;
  ProbeAddress(*address, waits, [&result](int probed) { result = probed; });
  waits.Run();
  if (InterruptSignal() != 0) {
    return kExitFailed;  // main tells where the signal stopped it
  }
  if (options.json) {
    PrintJson({{"address", DottedText(*address)}, {"result", EchoResultText(result)}});
  } else {
    PrintLine(EchoResultText(result));
  }
  if (result != kProbeImpossible) {
    return kExitDone;
  }
  if (*address == 0xFFFFFFFFu) {
    PrintMessage("255.255.255.255 is the limited broadcast address and cannot be probed");
    return kExitBadInput;
  }
  const std::string& helper = FindEchoHelper();
  PrintMessage(
      "no ICMP socket: add your group to net.ipv4.ping_group_range, or give the echo helper the "
      "capability cap_net_raw (as root: setcap cap_net_raw+ep " +
      (helper.empty() ? std::string("/usr/libexec/kzd01ctl/kzd01-echo-probe") : helper) + ")");
  return kExitNoAdapter;
}

}  // namespace

Verb AddProbeVerb(CLI::App& app, const GlobalOptions& options) {
  CLI::App* command =
      app.add_subcommand("probe", "Ask with one ICMP echo whether an address is in use");
  auto addressText = std::make_shared<std::string>();
  command->add_option("address", *addressText, "The IPv4 address")
      ->type_name("A.B.C.D")
      ->required();
  return {command, [&options, addressText] { return RunProbe(options, *addressText); }};
}

}  // namespace kzd::cli

// kzd01-echo-probe: sends the address probe's echoes for a program that cannot open an ICMP
// socket itself (echo_helper.h). It alone carries cap_net_raw: the raw socket is opened and
// the capability given up before the command line is even read, and then only the addresses
// named are probed, each once.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "echo_helper.h"
#include "echo_privilege.h"
#include "echo_probe.h"
#include "poll_loop.h"

namespace {

constexpr int kExitBadCommandLine = 2;

int Usage(const char* problem) {
  std::fprintf(stderr,
               "kzd01-echo-probe: %s\n"
               "usage: kzd01-echo-probe A.B.C.D ... (at most %zu addresses) | --check\n",
               problem, kzd::kEchoHelperMaxAddresses);
  return kExitBadCommandLine;
}

int CheckSocket() {
  const kzd::EchoSocket echo;
  const char* kind =
      !echo.IsOpen() ? "none" : (echo.Kind() == kzd::EchoSocketKind::kPing ? "ping" : "raw");
  std::printf("%s\n", kind);
  return echo.IsOpen() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  kzd::OpenEchoSocketAndDropCapabilities();
  if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
    return CheckSocket();
  }
  if (argc < 2) {
    return Usage("no address given");
  }
  if (static_cast<std::size_t>(argc - 1) > kzd::kEchoHelperMaxAddresses) {
    return Usage("too many addresses");
  }
  std::vector<std::uint32_t> addresses;
  for (int index = 1; index < argc; ++index) {
    in_addr address{};
    if (inet_pton(AF_INET, argv[index], &address) != 1) {
      return Usage("not an IPv4 address A.B.C.D");
    }
    addresses.push_back(address.s_addr);
  }
  kzd::PollLoop waits;
  std::optional<std::vector<int>> results;
  // Never through another helper: this one is the last resort.
  kzd::ProbeAddressesVia("", addresses, waits,
                         [&results](std::vector<int> probed) { results = std::move(probed); });
  waits.Run();
  for (const int result :
       results.value_or(std::vector<int>(addresses.size(), kzd::kProbeImpossible))) {
    std::printf("%s\n", kzd::EchoResultText(result));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// kzd01-sim: plays one or many KZD-01 units on UDP port 51311, for tests, demos and training.
#include <arpa/inet.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "command_line.h"
#include "sim_server.h"
#include "unit_file.h"
#include "unit_generator.h"
#include "up_interfaces.h"

namespace {

using namespace kzd::sim;

// Turns the command line into a list of units and a set of server options, then hands both to a
// SimServer and exits with its status. Units come from the JSON file, from the generator or from
// both, the file's units first. The input is checked before the server is built, so the checks
// here end with kExitBadInput before a socket is opened. A failure to list the interfaces or to
// open the server ends with kExitFailure instead.
constexpr int kExitFailure = 1;
constexpr int kExitBadInput = kzd::kExitCommandLineBad;

// Returns false when the file cannot be opened, and then leaves `text` as it was. An empty file
// counts as read and yields an empty text, which is left to ParseUnitFile to judge.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) {
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// Broadcast replies leave only through a bound interface: without --interface, the one
// interface that is up besides loopback. 0 with `name` set; otherwise the exit status after
// saying which to name.
int ChooseInterface(std::string& name) {
  std::string error;
  const std::vector<std::string> up = UpInterfaces(error);
  // The error text, not an empty list, tells that the listing failed. An empty list is a valid
  // result with its own message and exit status below.
  if (!error.empty()) {
    std::fprintf(stderr, "kzd01-sim: cannot list the network interfaces: %s\n", error.c_str());
    return kExitFailure;
  }
  if (up.size() == 1) {
    name = up.front();
    return 0;
  }
  if (up.empty()) {
    std::fprintf(stderr,
                 "kzd01-sim: no network interface is up besides loopback, and broadcast replies "
                 "need one: bring one up and name it with --interface (or answer with --reply "
                 "unicast)\n");
    return kExitBadInput;
  }
  std::string names;
  for (const std::string& each : up) {
    // The separator goes in only once something is there, so eth0 and eth1 become "eth0, eth1".
    names += (names.empty() ? "" : ", ") + each;
  }
  std::fprintf(stderr,
               "kzd01-sim: several network interfaces are up (%s): name the one of the units' "
               "LAN with --interface\n",
               names.c_str());
  return kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays KZD-01 units on UDP port 51311, for tests, demos and training.", "kzd01-sim"};
  kzd::UseManPageHelp(app);
  app.set_version_flag("--version", std::string("kzd01-sim ") + KZD_VERSION,
                       "Print the version and exit");
  std::string unitFile;
  // Zero stands for "no --units given": the option's own range starts at 1, so a user cannot enter
  // it.
  std::size_t generated = 0;
  std::size_t firstNumber = 1;
  std::string firstIpText = "192.168.0.101";
  std::string maskText = "255.255.255.0";
  std::string replyMode = "broadcast";
  std::uint32_t seed = 1;
  ServerOptions options;

  app.add_option("-f,--file", unitFile, "Play the units of this JSON unit file")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  app.add_option("-n,--units", generated,
                 "Generate N units (1 to " + std::to_string(kMaxGeneratedUnits) +
                     "), added after the file's units")
      ->type_name("N")
      ->check(CLI::Range(std::size_t{1}, kMaxGeneratedUnits));
  // The upper limit leaves room for the largest batch: counted up by one from kMaxUnitNumber -
  // kMaxGeneratedUnits, a full batch ends at kMaxUnitNumber - 1.
  app.add_option("--first-index", firstNumber,
                 "Number of the first generated unit (default 1): separate processes given "
                 "separate numbers play distinct units")
      ->type_name("N")
      ->check(CLI::Range(std::size_t{1}, kMaxUnitNumber - kMaxGeneratedUnits));
  app.add_option("--first-ip", firstIpText,
                 "Address of the first generated unit (default " + firstIpText + ")")
      ->type_name("A.B.C.D");
  app.add_option("--mask", maskText,
                 "Subnet mask of the generated units (default " + maskText + ")")
      ->type_name("A.B.C.D");
  // The option is kept because only its count tells a given --seed 1 from the default 1, and that
  // decides below whether the file's seed applies.
  auto* seedOption =
      app.add_option("--seed", seed,
                     "Seed of the random numbers that drop replies (default: the unit file's, "
                     "else 1)")
          ->type_name("N");
  app.add_option("-i,--interface", options.interfaceName,
                 "Network interface to bind to and broadcast replies on (default: the only one "
                 "that is up besides loopback)")
      ->type_name("NAME");
  app.add_flag("--move-address", options.moveAddress,
               "Give the interface the unit's address and mask, and move it when they are "
               "written (one unit, needs --interface)");
  app.add_option("--reply", replyMode,
                 "How replies leave: broadcast to 255.255.255.255:51310 (default), or unicast "
                 "to the request's source")
      ->type_name("broadcast|unicast")
      ->check(CLI::IsMember({"broadcast", "unicast"}));
  app.add_option("--state-file", options.stateFile,
                 "Keep the units' state in this file as JSON (else SIGUSR1 prints it)")
      ->type_name("FILE");
  app.add_flag("-v,--verbose", options.verbose, "Print each request and reply");
  // A value here means the program ends now with that status; an empty result means the options
  // are filled in and the run goes on.
  if (const std::optional<int> status = kzd::ParseCommandLine(app, argc, argv)) {
    return *status;
  }

  // Without --file this keeps its default values, and its seed is still the one used when --seed
  // is absent.
  UnitFile file;
  if (!unitFile.empty()) {
    std::string text;
    std::string error;
    if (!ReadFile(unitFile, text)) {
      std::fprintf(stderr, "kzd01-sim: cannot read %s\n", unitFile.c_str());
      return kExitBadInput;
    }
    if (!ParseUnitFile(text, file, error)) {
      std::fprintf(stderr, "kzd01-sim: %s: %s\n", unitFile.c_str(), error.c_str());
      return kExitBadInput;
    }
  }
  // The address texts are parsed only when units are generated; without --units they have no
  // effect.
  if (generated > 0) {
    const std::optional<std::uint32_t> firstIp = kzd::ParseDottedAddress(firstIpText);
    const std::optional<std::uint32_t> mask = kzd::ParseDottedAddress(maskText);
    if (!firstIp || !mask) {
      std::fprintf(stderr, "kzd01-sim: --first-ip and --mask take dotted IPv4 addresses\n");
      return kExitBadInput;
    }
    UnitList more = GenerateUnits(generated, ntohl(*firstIp), ntohl(*mask), firstNumber);
    // Starts with the file's MACs and grows with each generated one, so insert() reports a clash
    // by returning false. A unit recognises its requests by MAC, so a generated unit must not
    // share one.
    std::set<Mac> macs;
    for (const auto& unit : file.units) {
      macs.insert(unit.first.mac);
    }
    for (auto& unit : more) {
      if (!macs.insert(unit.first.mac).second) {
        std::fprintf(stderr, "kzd01-sim: generated MAC %s is already in the unit file\n",
                     kzd::MacText(unit.first.mac).c_str());
        return kExitBadInput;
      }
      file.units.push_back(std::move(unit));
    }
  }
  // Reached with neither option given, and also when a unit file parses well but lists no units.
  if (file.units.empty()) {
    std::fprintf(stderr, "kzd01-sim: no units: give --file or --units\n");
    return kExitBadInput;
  }
  // This must stay ahead of ChooseInterface, which fills in interfaceName: only an interface the
  // user named may have its address changed, not one picked automatically. One interface carries
  // one unit's address, hence the single unit.
  if (options.moveAddress && (options.interfaceName.empty() || file.units.size() != 1)) {
    std::fprintf(stderr, "kzd01-sim: --move-address needs --interface and exactly one unit\n");
    return kExitBadInput;
  }
  // The option accepts just two words, so whatever is not "unicast" here is "broadcast".
  options.unicastReplies = replyMode == "unicast";
  // Unicast replies follow the routing table and need no interface of their own.
  if (options.interfaceName.empty() && !options.unicastReplies) {
    if (const int status = ChooseInterface(options.interfaceName); status != 0) {
      return status;
    }
  }
  // The command line's seed wins over the file's; a dump carries the seed it ran with.
  options.seed = seedOption->count() > 0 ? seed : file.seed;

  // Taken before the units are moved into the server, since the message below still needs the
  // number.
  const std::size_t count = file.units.size();
  SimServer server(UnitSet(std::move(file.units), options.seed), options);
  const std::string error = server.Open();
  if (!error.empty()) {
    std::fprintf(stderr, "kzd01-sim: %s\n", error.c_str());
    return kExitFailure;
  }
  // Printed once Open has succeeded, so it also tells that the port is bound. It goes to stderr
  // because stdout carries the verbose log and the state dump.
  std::fprintf(stderr, "kzd01-sim: %zu unit%s on UDP port %u%s%s\n", count, count == 1 ? "" : "s",
               static_cast<unsigned>(kzd::kUnitPort), options.interfaceName.empty() ? "" : " on ",
               options.interfaceName.c_str());
  return server.Run();
}

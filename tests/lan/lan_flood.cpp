// kzd_lan_flood: sends garbage to the PC port of a test LAN, for load tests. Random bytes,
// frames with a wrong checksum and frames for other PCs, as a noisy segment carries them.
//
// Bounded by design: it stops after --count datagrams or --seconds, whichever comes first
// (at most 2,000,000 and 60 s), and it runs only inside a network namespace of a test LAN,
// so it can only ever reach the namespaces a test made.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "address_text.h"
#include "wire_format.h"

namespace {

using Mac = std::array<std::uint8_t, kzd::kMacSize>;

constexpr long kMaxCount = 2000000;
constexpr double kMaxSeconds = 60;
// Senders and receivers of the fake frames: locally administered, never a real unit's.
constexpr Mac kFakeUnit = {0x02, 0x4B, 0x5A, 0x44, 0x00, 0x00};
constexpr Mac kOtherPc = {0x02, 0x4B, 0x5A, 0x50, 0x43, 0x00};

// The name of the named network namespace this process is in, when it is one of a test LAN's
// hosts (kzd<owner>[-<tag>]-pc or -u<n>, see scripts/lan); empty otherwise.
std::string TestLanHost() {
  struct stat self {};
  if (stat("/proc/self/ns/net", &self) != 0) {
    return {};
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    struct stat named {};
    const std::string name = entry.path().filename().string();
    if (stat(entry.path().c_str(), &named) == 0 && named.st_ino == self.st_ino &&
        named.st_dev == self.st_dev &&
        std::regex_match(name, std::regex("kzd[0-9]+(-[a-z0-9]+)?-(pc|u[0-9]+)"))) {
      return name;
    }
  }
  return {};
}

bool ParseMac(const std::string& text, Mac& mac) {
  unsigned int bytes[6];
  char end = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2],
                  &bytes[3], &bytes[4], &bytes[5], &end) != 6) {
    return false;
  }
  for (std::size_t i = 0; i < mac.size(); ++i) {
    mac[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  return true;
}

// A reply a unit could have sent: search or device information, with random data.
std::vector<std::uint8_t> FakeReply(std::mt19937& random, const Mac& receiver) {
  Mac sender = kFakeUnit;
  sender[4] = static_cast<std::uint8_t>(random());
  sender[5] = static_cast<std::uint8_t>(random());
  const bool search = random() % 2 == 0;
  std::vector<std::uint8_t> data(search ? kzd::kSearchReplyLength : kzd::kDeviceInfoLength);
  for (auto& byte : data) {
    byte = static_cast<std::uint8_t>(random());
  }
  return kzd::EncodeFrame(sender, receiver, kzd::kKindAccepted,
                          search ? kzd::kCommandSearch : kzd::kCommandDeviceInfo, data);
}

std::vector<std::uint8_t> Garbage(std::mt19937& random, int kind, const Mac& pcMac) {
  switch (kind) {
    case 0: {  // random bytes of any length a datagram to the PC might have
      std::vector<std::uint8_t> bytes(1 + random() % 300);
      for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
      }
      return bytes;
    }
    case 1: {  // for this PC, but the checksum is off by one
      std::vector<std::uint8_t> frame = FakeReply(random, pcMac);
      frame.back() ^= 0x01;
      return frame;
    }
    default:  // a well-formed reply for another PC
      return FakeReply(random, kOtherPc);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kzd_lan_flood: garbage datagrams to the PC port of a test LAN, bounded"};
  std::string interfaceName;
  std::string toText = kzd::kEveryUnitAddressText;
  std::string pcMacText = "00:00:00:00:00:00";
  std::string kindText = "mixed";
  long count = 100000;
  double seconds = 5;
  std::uint32_t seed = 1;
  app.add_option("-i,--interface", interfaceName, "send through this device (broadcasts need it)")
      ->required();
  app.add_option("--to", toText, "destination address")->capture_default_str();
  app.add_option("--pc-mac", pcMacText, "the PC's MAC, receiver of the bad-checksum frames")
      ->capture_default_str();
  app.add_option("--kind", kindText, "random, checksum, foreign or mixed")
      ->check(CLI::IsMember({"random", "checksum", "foreign", "mixed"}))
      ->capture_default_str();
  app.add_option("--count", count, "stop after this many datagrams")
      ->check(CLI::Range(1L, kMaxCount))
      ->capture_default_str();
  app.add_option("--seconds", seconds, "stop after this long")
      ->check(CLI::Range(0.001, kMaxSeconds))
      ->capture_default_str();
  app.add_option("--seed", seed, "seed of the garbage")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  if (TestLanHost().empty()) {
    std::fprintf(stderr, "kzd_lan_flood: runs only on a host of a test LAN (scripts/lan)\n");
    return 2;
  }
  Mac pcMac{};
  const std::optional<std::uint32_t> to = kzd::ParseDottedAddress(toText);
  if (!ParseMac(pcMacText, pcMac) || !to) {
    std::fprintf(stderr, "kzd_lan_flood: --pc-mac takes 02:11:22:33:44:55, --to A.B.C.D\n");
    return 2;
  }
  const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  const int on = 1;
  if (sock < 0 || setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(),
                 static_cast<socklen_t>(interfaceName.size())) != 0) {
    std::perror("kzd_lan_flood: socket");
    return 1;
  }
  sockaddr_in destination{};
  destination.sin_family = AF_INET;
  destination.sin_port = htons(kzd::kPcPort);
  destination.sin_addr.s_addr = *to;

  const int fixedKind = kindText == "random"     ? 0
                        : kindText == "checksum" ? 1
                        : kindText == "foreign"  ? 2
                                                 : -1;
  std::mt19937 random(seed);
  const auto start = std::chrono::steady_clock::now();
  const auto limit = start + std::chrono::duration<double>(seconds);
  long sent = 0;
  long refused = 0;
  for (long i = 0; i < count && std::chrono::steady_clock::now() < limit; ++i) {
    const int kind = fixedKind >= 0 ? fixedKind : static_cast<int>(i % 3);
    const std::vector<std::uint8_t> datagram = Garbage(random, kind, pcMac);
    if (sendto(sock, datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
      ++refused;  // a full send queue; the flood goes on
    } else {
      ++sent;
    }
  }
  close(sock);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sent %ld datagrams in %.2f s (%ld refused by the socket)\n", sent, took, refused);
  return 0;
}

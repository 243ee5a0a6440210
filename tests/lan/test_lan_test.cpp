// The test LAN itself: the PC host's identity, and that nothing of a LAN outlives its test.
#include "test_lan.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kzd::test {
namespace {

std::string NamespaceList() {
  std::string list;
  FILE* pipe = popen("ip netns list", "r");
  char line[256];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    list += line;
  }
  if (pipe != nullptr) {
    pclose(pipe);
  }
  return list;
}

ino_t NetworkNamespace() {
  struct stat info {};
  stat("/proc/self/ns/net", &info);
  return info.st_ino;
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(TestLan, ThePcHostResolvesItsOwnNameAndTheTestComesBackWhole) {
  const ino_t network = NetworkNamespace();
  const std::string hostName = HostName();
  std::string prefix;
  {
    TestLan lan(2, 1);
    if (!lan.Error().empty()) {
      GTEST_SKIP() << lan.Error();
    }
    prefix = lan.Prefix();
    EXPECT_EQ(lan.UnitAddress(0), "10.201.0.11");
    EXPECT_EQ(lan.UnitAddress(1), "198.51.100.11");
    ASSERT_EQ(lan.EnterPc(), "");
    EXPECT_NE(NetworkNamespace(), network);
    EXPECT_EQ(HostName(), lan.PcHostName());
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo(lan.PcHostName().c_str(), nullptr, &hints, &found), 0);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    EXPECT_EQ(text, lan.PcAddress());
    EXPECT_NE(NamespaceList().find(prefix + "-u2"), std::string::npos);
  }
  EXPECT_EQ(NetworkNamespace(), network);
  EXPECT_EQ(HostName(), hostName);
  EXPECT_EQ(NamespaceList().find(prefix), std::string::npos) << NamespaceList();
}

TEST(TestLan, ALanWhoseOwnerEndedIsCollected) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "the test LAN needs root to create network namespaces";
  }
  // A process that has ended stands for a test killed before its teardown ran.
  const pid_t owner = fork();
  if (owner == 0) {
    _exit(0);
  }
  waitpid(owner, nullptr, 0);
  const std::string orphan = "kzd" + std::to_string(owner) + "-";
  const std::string up = std::string("bash ") + KZD_LAN_SCRIPT +
                         " up --units 1 --other 0 --owner " + std::to_string(owner) + " >/dev/null";
  // Another test process may collect it first; either way it must be gone below.
  ASSERT_EQ(std::system(up.c_str()), 0);
  TestLan living(1, 0);
  ASSERT_EQ(living.Error(), "");

  ASSERT_EQ(TestLan::CollectOrphans(), "");
  EXPECT_EQ(NamespaceList().find(orphan), std::string::npos) << NamespaceList();
  // A LAN whose owner is alive stays.
  EXPECT_NE(NamespaceList().find(living.Prefix() + "-u1"), std::string::npos);
}

}  // namespace
}  // namespace kzd::test

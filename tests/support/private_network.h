// Private network surroundings for tests that need real sockets, adapters or a host name.
//
// Each helper moves the calling (single-threaded) test process into namespaces of its own, so
// tests can bind the tool's fixed ports, create adapters and rename the host without touching
// the machine or each other. All of them need root; without it they return why.
#pragma once

#include <string>

namespace kzd::test {

// A network namespace of the process's own with only loopback up. Empty on success;
// otherwise why it could not be done (typically: not root).
std::string EnterPrivateNetwork();

// A network namespace as above plus private mount and UTS namespaces in which the host is
// called hostName and /etc/hosts reads hostsText. Mounts made afterwards (named network
// namespaces included) stay inside the process's mount namespace. Empty on success.
std::string EnterPrivateHost(const std::string& hostName, const std::string& hostsText);

// Runs `ip arguments` in the process's namespaces. Empty on success; otherwise the command
// and what it printed.
std::string RunIp(const std::string& arguments);

// A named network namespace ("kzd-<tag>-<pid>") for the far end of a veth pair, deleted
// when the object goes. Create it after EnterPrivateHost so its mount stays private.
class PeerNamespace {
 public:
  explicit PeerNamespace(const std::string& tag);
  ~PeerNamespace();
  PeerNamespace(const PeerNamespace&) = delete;
  PeerNamespace& operator=(const PeerNamespace&) = delete;

  const std::string& Name() const { return name_; }
  // Empty when the namespace exists.
  const std::string& Error() const { return error_; }
  // `ip -n <name> arguments`, with RunIp's result.
  std::string RunIp(const std::string& arguments) const;

 private:
  std::string name_;
  std::string error_;
};

}  // namespace kzd::test

// A host network source that answers from a table: one PC with one adapter, for tests of the
// windows that run the host adapter step. Its address is on no real adapter, so the step's
// socket never binds and nothing reaches any network.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_network_source.h"

namespace kzd::test {

class TableHostNetwork final : public HostNetworkSource {
 public:
  TableHostNetwork(std::string address, std::string mask, std::array<std::uint8_t, kMacSize> mac)
      : address_(std::move(address)), mask_(std::move(mask)), mac_(mac) {}

  bool HostName(char* buffer, std::size_t size) override {
    std::strncpy(buffer, "kzd-test-pc", size - 1);
    return true;
  }
  std::vector<std::uint32_t> ResolveHost(const char*) override {
    return {inet_addr(address_.c_str())};
  }
  bool ListAdapters(std::vector<AdapterRecord>& adapters) override {
    adapters = {{"sim0", 0, mac_, true, false, true, {{address_, mask_}}}};
    return true;
  }

 private:
  std::string address_;
  std::string mask_;
  std::array<std::uint8_t, kMacSize> mac_;
};

}  // namespace kzd::test

// SimUnit: one simulated KZD-01 unit answering requests, with no I/O of its own.
//
// A request goes in, the datagrams the unit sends back come out (with the delay each must
// wait), and the unit's state changes as a real unit's would. Faults make it misbehave in the
// ways a tool must survive. The UDP loop of kzd01-sim and the tests drive it alike.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sim_request.h"
#include "unit_state.h"

namespace kzd::sim {

struct SimReply {
  std::vector<std::uint8_t> bytes;
  int delayMs = 0;
};

struct SimOutcome {
  std::vector<SimReply> replies;  // in the order they leave
  bool addressed = false;         // the request was for this unit
  bool addressChanged = false;    // IP address or mask now differ: move the interface address
};

class SimUnit {
 public:
  SimUnit(UnitState state, UnitFaults faults, std::uint32_t seed);

  SimOutcome Handle(const Request& request);

  const UnitState& State() const { return state_; }
  const UnitFaults& Faults() const { return faults_; }

 private:
  // The answer to a request, before faults.
  struct Answer {
    std::uint8_t kind = kKindAccepted;
    std::vector<std::uint8_t> data;
    bool addressChanged = false;
  };
  // One handler per command: fills the answer, or returns false when the unit stays silent.
  using CommandHandler = bool (SimUnit::*)(const Request&, Answer&);

  bool IsForMe(const Request& request) const;
  bool AnswerRequest(const Request& request, Answer& answer);
  static CommandHandler HandlerOf(std::uint8_t command);

  bool AnswerSearch(const Request& request, Answer& answer);
  bool AnswerName(const Request& request, Answer& answer);
  bool AnswerSubnetMask(const Request& request, Answer& answer);
  bool AnswerIpAddress(const Request& request, Answer& answer);
  bool AnswerSelfTest(const Request& request, Answer& answer);
  bool AnswerPowerSource(const Request& request, Answer& answer);
  bool AnswerLedBlink(const Request& request, Answer& answer);
  bool AnswerDeviceInfo(const Request& request, Answer& answer);
  bool AnswerRemoteBand(const Request& request, Answer& answer);
  bool AnswerCustomCh(const Request& request, Answer& answer);
  bool AnswerRemoteTarget(const Request& request, Answer& answer);

  UnitState state_;
  UnitFaults faults_;
  std::mt19937 random_;
};

}  // namespace kzd::sim

// TestLan: a private LAN for one test, built with scripts/lan: a bridge, a PC host and unit
// hosts (the last few in another IP subnet), each in its own network namespace.
//
// The test starts kzd01-sim on unit hosts, moves itself into the PC host (EnterPc) so a real
// UnitLink talks over real UDP, and reads what the simulators hold. The destructor stops the
// simulators, returns the process to its own namespaces and removes the LAN. A LAN left by a
// killed run is removed by the next one (scripts/lan gc), and simulators die with their test.
//
// Needs root and a single-threaded process (setns, unshare). Tests check Error() and skip.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "run_program.h"
#include "unit_file.h"

namespace kzd::test {

// What a LAN has beyond its first segment.
struct LanShape {
  // Unit hosts behind the PC's second adapter, eth1 (PcSecondAddress()), on a second bridge;
  // they are numbered on from the first segment's.
  std::size_t secondUnits = 0;
  // The PC's eth0 address carries the label eth0:1.
  bool pcLabel = false;
};

class TestLan {
 public:
  // `units` unit hosts; the last `otherSubnet` of them in the other subnet.
  TestLan(std::size_t units, std::size_t otherSubnet, const LanShape& shape = {});
  ~TestLan();
  TestLan(const TestLan&) = delete;
  TestLan& operator=(const TestLan&) = delete;

  // Removes every LAN whose owning process has ended, with its simulators (a test killed
  // before its teardown ran). The first TestLan of a process does this itself. Empty on
  // success.
  static std::string CollectOrphans();

  // Empty when the LAN is up; otherwise why not (no root, a failed command).
  const std::string& Error() const { return error_; }

  // Unit hosts count from 0. The address scripts/lan gave the host's eth0, as text.
  const std::string& UnitAddress(std::size_t unit) const { return unitAddresses_[unit]; }
  std::string PcAddress() const { return "10.201.0.1"; }
  // The PC's address on eth1, with LanShape::secondUnits.
  std::string PcSecondAddress() const { return "10.78.0.1"; }
  // The PC's host name, which resolves to PcAddress() inside the PC host.
  const std::string& PcHostName() const { return pcHostName_; }
  const std::string& Prefix() const { return prefix_; }

  // Starts kzd01-sim on a unit host, bound to `interfaceName` (without --interface when empty),
  // with this unit file (JSON text; none when empty) and further options. With moveAddress, the
  // interface carries the (single) unit's address and follows it when it is written. Returns
  // once the simulator is ready; empty on success.
  std::string StartSim(std::size_t unit, const std::string& unitFileJson,
                       const std::vector<std::string>& extraArgs = {}, bool moveAddress = true,
                       const std::string& interfaceName = "eth0");
  // The simulator's state dump. Written before each reply leaves, so it is current as soon as
  // the reply has arrived. Empty on success.
  std::string ReadState(std::size_t unit, sim::UnitFile& state) const;
  // What the simulator printed (with --verbose: every request and reply).
  std::string SimLog(std::size_t unit) const;

  // A program to run in the PC host (its network, host name and hosts file) or on a unit host
  // without moving this process, for RunProgramsTogether: programs on several LANs can then
  // run at the same time.
  ProgramCall PcCall(const std::string& path, const std::vector<std::string>& arguments) const;
  ProgramCall UnitHostCall(std::size_t unit, const std::string& path,
                           const std::vector<std::string>& arguments) const;
  // The MAC of the PC's adapter, as "02:11:22:33:44:55"; empty when it cannot be read.
  std::string PcMac(const std::string& adapter = "eth0") const;

  // Moves this process into the PC host: its network, its host name and its hosts file. Empty
  // on success. The destructor moves it back.
  std::string EnterPc();

 private:
  void LeavePc();
  void StopSims();
  std::string SimDir(std::size_t unit) const;

  std::string error_;
  std::string owner_;
  std::string tag_;
  std::string prefix_;
  std::string pcHostName_;
  std::string workDir_;
  std::vector<std::string> unitAddresses_;
  std::vector<pid_t> sims_;
  bool up_ = false;
  // The process's own namespaces and working directory while it visits the PC host.
  int savedNet_ = -1;
  int savedUts_ = -1;
  int savedMnt_ = -1;
  std::string savedCwd_;
};

}  // namespace kzd::test

// BenchRun: the GUI timing itself for scripts/bench. Once the main window's event loop runs it
// either lets the window idle for a while or presses "Search Devices" and waits for the search
// to end; then it reports the phase's wall time and the CPU time the process spent in it, and
// closes the window. Start-up is left out of both figures. A search also reports the longest
// spell the GUI thread spent outside its event loop; the meter of it ticks every millisecond,
// so it runs during a search only and idle measures the window alone.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <string>

#include "stall_meter.h"

namespace kzd {

class MainWindow;

class BenchRun : public QObject {
  Q_OBJECT

 public:
  enum class Kind { kIdle, kSearch };

  // `report` receives one line: "bench idle wall-ms=W cpu-ms=C" or
  // "bench search wall-ms=W cpu-ms=C listed=N stall-ms=S"; by default it goes to stderr.
  BenchRun(MainWindow& window, Kind kind, int idleMs,
           std::function<void(const std::string&)> report = {});

 private:
  void Begin();
  void Finish();

  MainWindow& window_;
  Kind kind_;
  int idleMs_;
  std::function<void(const std::string&)> report_;
  std::chrono::steady_clock::time_point wallStart_;
  double cpuStartMs_ = 0;
  StallMeter* stalls_ = nullptr;  // a child of this run, during a search only
};

}  // namespace kzd

// BenchRun: the GUI timing itself for scripts/bench. Once the main window's event loop runs it
// either lets the window idle for a while or presses "Search Devices" and waits for the search
// to end; then it reports the phase's wall time and the CPU time the process spent in it, and
// closes the window. Start-up is left out of both figures. A search also reports the longest
// spell the GUI thread spent outside its event loop; the meter of it ticks every millisecond,
// so it runs during a search only and idle measures the window alone. A soak runs rounds of a
// quick search, then a setting of the first listed unit through the setting dialog with a new
// name each round, as an operator would over a venue's day, and reports each round with the
// process's resident memory and open descriptors.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <string>

#include <QPointer>

#include "stall_meter.h"

namespace kzd {

class MainWindow;
class SettingDialog;

class BenchRun : public QObject {
  Q_OBJECT

 public:
  enum class Kind { kIdle, kSearch, kSoak };

  // `report` receives one line: "bench idle wall-ms=W cpu-ms=C" or
  // "bench search wall-ms=W cpu-ms=C listed=N stall-ms=S"; a soak one per round (SoakRoundLine).
  // By default the lines go to stderr. `count` is the idle spell's milliseconds or the soak's
  // rounds.
  BenchRun(MainWindow& window, Kind kind, int count,
           std::function<void(const std::string&)> report = {});

 private:
  void Begin();
  void Finish();
  void Soak();
  // Answers the soak's windows as they come up: types the round's name into the setting dialog
  // and presses OK, and closes the message the setting ends with, noting it.
  void AnswerModal();

  MainWindow& window_;
  Kind kind_;
  int count_;
  std::function<void(const std::string&)> report_;
  std::chrono::steady_clock::time_point wallStart_;
  double cpuStartMs_ = 0;
  StallMeter* stalls_ = nullptr;      // a child of this run, during a search only
  QString roundName_;                 // typed into this round's setting dialog
  QPointer<SettingDialog> answered_;  // the setting dialog OK was pressed in
  QString endMessage_;                // the message this round's setting ended with
};

}  // namespace kzd

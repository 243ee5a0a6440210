#include "bench_run.h"

#include <sys/resource.h>

#include <QTimer>
#include <cstdio>

#include "main_window.h"

namespace kzd {
namespace {

// User and system time of the whole process, every thread included.
double ProcessCpuMs() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) {
    return 0;
  }
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

BenchRun::BenchRun(MainWindow& window, Kind kind, int idleMs,
                   std::function<void(const std::string&)> report)
    : QObject(&window), window_(window), kind_(kind), idleMs_(idleMs), report_(std::move(report)) {
  if (!report_) {
    report_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
  // Queued, so it runs once the window's own loop turns, after the window has shown.
  QTimer::singleShot(0, this, &BenchRun::Begin);
}

void BenchRun::Begin() {
  wallStart_ = std::chrono::steady_clock::now();
  cpuStartMs_ = ProcessCpuMs();
  if (kind_ == Kind::kIdle) {
    QTimer::singleShot(idleMs_, Qt::PreciseTimer, this, &BenchRun::Finish);
    return;
  }
  stalls_ = new StallMeter(this);
  // Runs the search dialog modally, as the button does; returns when the search has ended.
  window_.OnSearch();
  Finish();
}

void BenchRun::Finish() {
  const double cpuMs = ProcessCpuMs() - cpuStartMs_;
  const std::chrono::duration<double, std::milli> wall =
      std::chrono::steady_clock::now() - wallStart_;
  char line[160];
  if (kind_ == Kind::kIdle) {
    std::snprintf(line, sizeof line, "bench idle wall-ms=%.1f cpu-ms=%.1f", wall.count(), cpuMs);
  } else {
    std::snprintf(line, sizeof line,
                  "bench search wall-ms=%.1f cpu-ms=%.1f listed=%u stall-ms=%.1f", wall.count(),
                  cpuMs, static_cast<unsigned>(window_.Comm().Devices().count),
                  static_cast<double>(stalls_->Longest().count()) / 1000.0);
  }
  report_(line);
  window_.done(0);
}

}  // namespace kzd

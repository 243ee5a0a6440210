#include "bench_run.h"

#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "main_window.h"
#include "message_box.h"
#include "process_footprint.h"
#include "setting_dialog.h"
#include "setting_sequence.h"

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

BenchRun::BenchRun(MainWindow& window, Kind kind, int count,
                   std::function<void(const std::string&)> report)
    : QObject(&window), window_(window), kind_(kind), count_(count), report_(std::move(report)) {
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
    QTimer::singleShot(count_, Qt::PreciseTimer, this, &BenchRun::Finish);
    return;
  }
  if (kind_ == Kind::kSoak) {
    Soak();
    window_.done(0);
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

void BenchRun::Soak() {
  QTimer answers;
  connect(&answers, &QTimer::timeout, this, &BenchRun::AnswerModal);
  answers.start(5);
  for (int round = 1; round <= count_ && window_.isVisible(); ++round) {
    const auto start = std::chrono::steady_clock::now();
    // Both run their dialogs modally, as the buttons do, and return once they have closed.
    window_.OnSearch();
    const auto listed = static_cast<unsigned>(window_.Comm().Devices().count);
    roundName_ = QStringLiteral("SOAK %1").arg(round);
    endMessage_.clear();
    if (listed > 0) {
      window_.List().SelectOnly(0);
      window_.UpdateSelection();
      window_.OnSetting();
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    report_(SoakRoundLine(round, listed,
                          endMessage_ == QString::fromWCharArray(kSettingDoneMessage), took.count(),
                          ReadProcessFootprint()));
  }
}

void BenchRun::AnswerModal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (auto* setting = qobject_cast<SettingDialog*>(modal);
      setting != nullptr && setting != answered_) {
    answered_ = setting;
    // Typed key by key, through the dialog's own filters, over the name it shows.
    QLineEdit* name = setting->NameEdit();
    name->setFocus();
    name->selectAll();
    for (const QChar character : roundName_) {
      const int key =
          character == u' ' ? static_cast<int>(Qt::Key_Space) : character.toUpper().unicode();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
      QApplication::sendEvent(name, &press);
      QApplication::sendEvent(name, &release);
    }
    // Queued: the press runs the setting in modal loops of its own, and this timer does not
    // fire again until its slot has returned.
    QMetaObject::invokeMethod(setting->OkButton(), &QPushButton::click, Qt::QueuedConnection);
  } else if (auto* box = qobject_cast<MessageBox*>(modal); box != nullptr) {
    endMessage_ = box->TextStatic()->text();
    QMetaObject::invokeMethod(box->OkButton(), &QPushButton::click, Qt::QueuedConnection);
  }
}

}  // namespace kzd

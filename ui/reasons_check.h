// ReasonsCheck: the doctor's checklist (checklist.h) for the main window, run on a thread of
// its own so that its I/O (nft, a live search pass of about a second per adapter) never holds
// up the GUI thread; the lines come back on the GUI thread. The main window owns it for its
// whole life, since checks that a closed reasons window left behind still end after it.
//
// The main window's own socket holds UDP port 51310: the port check would name the tool itself
// and the live pass could not bind the port. So the socket is closed while the checks run (the
// window is idle after a search that found nothing) and opened again once they have ended, and
// until then a search waits for them (WhenIdle).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

#include "checklist.h"
#include "host_adapter.h"
#include "host_facts.h"
#include "unit_link.h"

class QWidget;

namespace kzd {

inline const QString kPortNotReopenedMessage = QStringLiteral(
    "UDP port 51310 could not be opened again after the checks.\n"
    "\"Search Devices\" tries again.");

// What the checks run against. The defaults are the real ones: the running system and the
// main window's own socket.
struct ReasonsLinks {
  // Outlives the main window; null for the running system's facts.
  HostFacts* facts = nullptr;
  // Opens the main window's socket again; empty for the link's own socket.
  std::function<bool()> reopenPort;
};

struct ReasonsResult {
  Checklist checklist;
  bool portReopened = true;
};

class ReasonsCheck final : public QObject {
  Q_OBJECT

 public:
  // comm and host are the main window's (`window`) and outlive this object.
  ReasonsCheck(UnitLink& comm, HostAdapter& host, ReasonsLinks links, QWidget& window);
  // Stops checks that still run and waits for their thread; nothing of them is called then.
  ~ReasonsCheck() override;
  ReasonsCheck(const ReasonsCheck&) = delete;
  ReasonsCheck& operator=(const ReasonsCheck&) = delete;

  bool Running() const { return worker_.joinable(); }

  // Closes the main window's socket and starts the checks over the adapters a search goes
  // through. `done` is called on the GUI thread once they have ended and the socket is open
  // again (or could not be). Refused, with nothing started, while checks run.
  bool Start(std::function<void(const ReasonsResult&)> done);
  // The window that waits for the lines has gone: the checks stop at their next step, and a
  // socket that does not open again is said over the main window instead.
  void Abandon();
  // Runs `then` once no checks run: at once when none do. One waits at most; a later one
  // takes its place.
  void WhenIdle(std::function<void()> then);

 private:
  void Ended(Checklist checklist);

  UnitLink& comm_;
  HostAdapter& host_;
  ReasonsLinks links_;
  QWidget& window_;
  std::thread worker_;
  std::atomic<bool> stop_ = false;
  bool abandoned_ = false;
  std::function<void(const ReasonsResult&)> done_;
  std::function<void()> whenIdle_;
};

}  // namespace kzd

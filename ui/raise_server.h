// RaiseServer: how the running tool hears a later copy (SingleInstanceLock::
// AskRunningCopyToRaise) and comes to the front. It listens on a local socket in the user's
// private runtime folder (the socket itself for the owner alone, 0700); a connection from another
// user's process, or one that sends anything but the request, is dropped.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

class QLocalSocket;
class QWidget;

namespace kzd {

class RaiseServer : public QObject {
  Q_OBJECT

 public:
  // Listens on `path` (nothing when empty) and calls `raise` for each request. Only the holder
  // of the instance lock makes one, so a socket already at `path` is a dead copy's and goes.
  RaiseServer(const QString& path, std::function<void()> raise, QObject* parent = nullptr);

  bool IsListening() const { return server_.isListening(); }

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  QLocalServer server_;
  std::function<void()> raise_;
};

// Brings the tool to the front: `mainWindow` shown and no longer minimised, and the window the
// operator works in (a dialog open over the main window, else the main window) raised and
// made the active window.
void BringToFront(QWidget& mainWindow);

}  // namespace kzd

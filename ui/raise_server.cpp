#include "raise_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "single_instance_lock.h"

namespace kzd {
namespace {

constexpr qsizetype kRequestSize = sizeof kRaiseRequest - 1;
// A copy sends its request at once and ends; a connection that stays silent is dropped.
constexpr int kRequestWaitMs = 2000;

bool FromThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                    &size) == 0 &&
         peer.uid == getuid();
}

}  // namespace

RaiseServer::RaiseServer(const QString& path, std::function<void()> raise, QObject* parent)
    : QObject(parent), raise_(std::move(raise)) {
  if (path.isEmpty()) {
    return;
  }
  QLocalServer::removeServer(path);
  // Made in a private temporary folder and moved into place with the owner's access alone
  // (0700), so never open to others, not even for a moment.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.setMaxPendingConnections(4);
  if (!server_.listen(path)) {
    return;
  }
  connect(&server_, &QLocalServer::newConnection, this, &RaiseServer::Accept);
}

void RaiseServer::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!FromThisUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    QTimer::singleShot(kRequestWaitMs, socket, [socket] { socket->abort(); });
    Read(socket);
  }
}

void RaiseServer::Read(QLocalSocket* socket) {
  if (socket->bytesAvailable() < kRequestSize) {
    return;
  }
  const QByteArray request = socket->read(kRequestSize);
  socket->abort();
  if (request == QByteArray(kRaiseRequest, kRequestSize)) {
    raise_();
  }
}

void BringToFront(QWidget& mainWindow) {
  mainWindow.setWindowState(mainWindow.windowState() & ~Qt::WindowMinimized);
  mainWindow.show();
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr || (front != &mainWindow && !front->isVisible())) {
    front = &mainWindow;
  }
  front->raise();
  front->activateWindow();
}

}  // namespace kzd

#include "app/program/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QThread>
#include <array>
#include <cerrno>
#include <memory>

#include "app/common/pathtext.h"
#include "app/program/handover.h"
#include "engine/platform.h"

namespace sorvane {
namespace {

constexpr int kConnectPauseMs = 100;
constexpr int kWriteWaitMs = 5000;

// Empty without a private run-time folder: a file anyone could make first is never used.
QString runtimeFile(const char* name) {
  const std::filesystem::path folder = GetRuntimeDir();
  return folder.empty() ? QString() : PathToQString(folder / name);
}

// Reads what the connection has in bounded pieces and reports the hand-over once it is whole or too long.
void collect(TInstanceServer& server, QLocalSocket& socket, THandOverBuffer& buffer) {
  std::array<char, 4096> piece{};
  while (buffer.state() == THandOverBuffer::TState::Collecting && socket.bytesAvailable() > 0) {
    const qint64 n = socket.read(piece.data(), qint64(piece.size()));
    if (n <= 0) break;
    buffer.append(std::span<const char>(piece.data(), std::size_t(n)));
  }
  if (buffer.state() == THandOverBuffer::TState::Collecting) return;
  socket.abort();
  // What the reader does with the hand-over may show a message box with an event loop of its own, in which
  // this socket is freed once its sender goes: it is told from the event loop, after this connection's work.
  if (buffer.state() == THandOverBuffer::TState::Complete) {
    QMetaObject::invokeMethod(
        &server,
        [&server, bytes = QByteArray::fromStdString(buffer.text())] { emit server.handedOver(bytes); },
        Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(&server, &TInstanceServer::handOverTooLong, Qt::QueuedConnection);
  }
}

// The lock file, never opened through a symbolic link: a link in its place is none of the reader's making,
// and is removed (the link alone) for the lock file to be made anew.
int openLockFile(const std::filesystem::path& file) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::open(file.c_str(), kFlags, 0600);
  if (fd >= 0 || errno != ELOOP || ::unlink(file.c_str()) != 0) return fd;
  return ::open(file.c_str(), kFlags, 0600);
}

}  // namespace

QString InstanceLockPath() {
  return runtimeFile("sorvane3.lock");
}

QString InstanceServerPath() {
  return runtimeFile("sorvane3.socket");
}

TInstanceLock::TInstanceLock(const std::filesystem::path& file) {
  if (file.empty()) return;
  const int fd = openLockFile(file);
  if (fd < 0) return;
  // flock is released by the kernel when the process ends, however it ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    heldElsewhere_ = errno == EWOULDBLOCK;
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &TInstanceServer::acceptConnections);
}

bool TInstanceServer::listen(const QString& path) {
  QLocalServer::removeServer(path);
  return server_.listen(path);
}

void TInstanceServer::acceptConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    emit contacted();
    auto buffer = std::make_shared<THandOverBuffer>();
    connect(socket, &QLocalSocket::readyRead, this,
            [this, socket, buffer] { collect(*this, *socket, *buffer); });
    // A sender that dies before its end mark leaves nothing behind.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    collect(*this, *socket, *buffer);
  }
}

bool SendHandOver(const QString& path, const std::optional<std::string>& argument, int attempts) {
  QLocalSocket socket;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) QThread::msleep(kConnectPauseMs);
    socket.connectToServer(path);
    if (socket.waitForConnected(kConnectPauseMs)) break;
    socket.abort();
  }
  if (socket.state() != QLocalSocket::ConnectedState) return false;
  if (argument) {
    QByteArray bytes = QByteArray::fromStdString(*argument);
    bytes.append('\0');
    socket.write(bytes);
    while (socket.bytesToWrite() > 0)
      if (!socket.waitForBytesWritten(kWriteWaitMs)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteWaitMs);
  return true;
}

}  // namespace sorvane

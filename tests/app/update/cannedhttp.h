#pragma once
// A web server on the loopback interface that answers from a table of canned answers, for the tests of the
// update check and the downloads: nothing leaves the machine. It runs on the test's thread, so it answers
// while the test runs the event loop. One request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>

namespace sorvane::test {

struct TCannedAnswer {
  int status = 200;
  QByteArray body{};
  QList<QPair<QByteArray, QByteArray>> headers{};
  qint64 contentLength = -1;  // the length announced; -1: the body's
  bool hold = false;          // the connection stays open after the body: a transfer that stalls
};

class TCannedHttpServer {
 public:
  TCannedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { acceptAll(); });
  }

  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  void answer(const QByteArray& path, TCannedAnswer canned) { answers_[path] = std::move(canned); }

  // "GET /a.vdb", in the order they came.
  QStringList requests;

 private:
  void acceptAll() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto received = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        received->append(socket->readAll());
        if (!received->contains("\r\n\r\n")) return;
        const QList<QByteArray> words = received->left(received->indexOf("\r\n")).split(' ');
        received->clear();
        if (words.size() >= 2) respond(*socket, words[0], words[1]);
      });
    }
  }

  void respond(QTcpSocket& socket, const QByteArray& method, const QByteArray& path) {
    requests << QString::fromLatin1(method + ' ' + path);
    const auto found = answers_.find(path);
    const TCannedAnswer canned = found != answers_.end() ? found->second : TCannedAnswer{.status = 404};
    QByteArray out = "HTTP/1.1 " + QByteArray::number(canned.status) + " Canned\r\n";
    for (const auto& [name, value] : canned.headers) out += name + ": " + value + "\r\n";
    const qint64 length = canned.contentLength < 0 ? canned.body.size() : canned.contentLength;
    out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    if (method != "HEAD") out += canned.body;
    socket.write(out);
    if (!canned.hold) socket.disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QByteArray, TCannedAnswer> answers_;
};

// An address on the loopback interface at which nothing listens: a request to it is refused.
inline QString refusedUrl(const QString& path) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

}  // namespace sorvane::test

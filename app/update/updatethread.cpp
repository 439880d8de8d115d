#include "app/update/updatethread.h"

#include <sys/stat.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/common/pathtext.h"
#include "app/update/updater.h"

namespace sorvane {
namespace {

// A server that stops answering gives up the request after this long without a byte.
constexpr int kRequestTimeoutMs = 30000;

QNetworkRequest requestFor(const QString& url) {
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(kRequestTimeoutMs);
  return request;
}

// Runs this thread's events until the reply is finished or the thread is told to stop, which gives the
// request up. True iff the request succeeded.
bool awaitReply(QNetworkReply& reply) {
  if (!reply.isFinished()) {
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (!reply.isFinished()) reply.abort();
  return reply.error() == QNetworkReply::NoError;
}

bool head(QNetworkAccessManager& net, const QString& url, THttpHeaders& headers) {
  const std::unique_ptr<QNetworkReply> reply(net.head(requestFor(url)));
  if (!awaitReply(*reply)) return false;
  headers = reply->rawHeaderPairs();
  return true;
}

// The answer of a GET, at most kMaxUpdateListBytes long; nullopt with the reason when there is none.
std::optional<QByteArray> fetchList(QNetworkAccessManager& net, const QString& url, QString& error) {
  const std::unique_ptr<QNetworkReply> reply(net.get(requestFor(url)));
  bool tooLong = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&tooLong, r = reply.get()](qint64 received, qint64 total) {
                     if (received <= kMaxUpdateListBytes && total <= kMaxUpdateListBytes) return;
                     tooLong = true;
                     r->abort();
                   });
  const bool received = awaitReply(*reply);
  if (tooLong) {
    error = QStringLiteral("longer than %1 bytes").arg(kMaxUpdateListBytes);
    return std::nullopt;
  }
  if (!received) {
    error = reply->errorString();
    return std::nullopt;
  }
  return reply->readAll();
}

// The book file's modification time; -1 when it cannot be read, so that any source counts as newer.
std::time_t localDate(const std::filesystem::path& book) {
  struct stat info {};
  return ::stat(book.c_str(), &info) == 0 ? info.st_mtime : std::time_t(-1);
}

Bytes bytesOf(const QByteArray& text) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size()));
}

}  // namespace

tupdatethread::tupdatethread(TUpdateRequest request, QObject* parent)
    : QThread(parent), request_(std::move(request)) {}

tupdatethread::~tupdatethread() {
  Stop();
  wait();
}

void tupdatethread::Stop() {
  requestInterruption();
  // Ends the event loop of a request under way, and every later one at once.
  quit();
}

void tupdatethread::run() {
  // Nothing may leave the thread as an exception: it would end the program.
  try {
    Execute();
  } catch (const std::exception& e) {
    emit checkFailed(QString::fromUtf8(e.what()));
  }
}

void tupdatethread::Execute() {
  QNetworkAccessManager net;
  TUpdater updater([&net](const QString& url, THttpHeaders& headers) { return head(net, url, headers); });
  emit captionChanged(QStringLiteral("receiving udpate information...."));
  if (!loadList(updater, net)) return;
  for (std::size_t i = 0; i < request_.books.size(); ++i) {
    const std::filesystem::path& book = request_.books[i];
    std::string source = book.string();
    const bool newer = updater.IsNewer(source, localDate(book));
    if (isInterruptionRequested()) return;
    emit captionChanged(QStringLiteral("checking ") + PathToQString(book));
    emit bookChecked(int(i), newer, QByteArray::fromStdString(source));
  }
}

bool tupdatethread::loadList(TUpdater& updater, QNetworkAccessManager& net) {
  std::error_code ec;
  if (std::filesystem::exists(request_.listFile, ec)) {
    updater.LoadFromFile(request_.listFile);
    return true;
  }
  QString error;
  const std::optional<QByteArray> text = fetchList(net, request_.listUrl, error);
  if (isInterruptionRequested()) return false;
  if (!text) {
    emit checkFailed(QStringLiteral("Cannot receive the update list ") + request_.listUrl +
                     QStringLiteral(": ") + error);
    return false;
  }
  updater.LoadFromText(bytesOf(*text));
  return true;
}

}  // namespace sorvane

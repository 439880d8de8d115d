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

// Runs the job's events until the reply is finished or the check is told to stop, which gives the request
// up. True iff the request succeeded.
bool awaitReply(QNetworkReply& reply, std::stop_token stop) {
  if (!reply.isFinished()) {
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    RunJobEvents(loop, stop);
  }
  if (!reply.isFinished()) reply.abort();
  return reply.error() == QNetworkReply::NoError;
}

bool head(QNetworkAccessManager& net, const QString& url, THttpHeaders& headers, std::stop_token stop) {
  const std::unique_ptr<QNetworkReply> reply(net.head(requestFor(url)));
  if (!awaitReply(*reply, stop)) return false;
  headers = reply->rawHeaderPairs();
  return true;
}

// The answer of a GET, at most kMaxUpdateListBytes long; nullopt with the reason when there is none.
std::optional<QByteArray> fetchList(QNetworkAccessManager& net, const QString& url, QString& error,
                                    std::stop_token stop) {
  const std::unique_ptr<QNetworkReply> reply(net.get(requestFor(url)));
  bool tooLong = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&tooLong, r = reply.get()](qint64 received, qint64 total) {
                     if (received <= kMaxUpdateListBytes && total <= kMaxUpdateListBytes) return;
                     tooLong = true;
                     r->abort();
                   });
  const bool received = awaitReply(*reply, stop);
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
    : QObject(parent), request_(std::move(request)) {
  connect(&runner_, &TJobRunner::finished, this, [this](TJobOutcome, const QString& error) {
    // What the check threw (an update list file that cannot be read) is its failure.
    if (!error.isEmpty()) emit checkFailed(error);
    emit finished();
  });
}

tupdatethread::~tupdatethread() = default;

void tupdatethread::start() {
  runner_.start([this](TJobControl& control) { Execute(control.stopToken()); });
}

void tupdatethread::Stop() {
  runner_.cancel();
}

void tupdatethread::tell(std::function<void()> send) {
  runner_.post(std::move(send));
}

void tupdatethread::Execute(std::stop_token stop) {
  // Made first, it gives the job's thread the event dispatcher that the network objects need.
  QEventLoop events;
  QNetworkAccessManager net;
  TUpdater updater(
      [&net, stop](const QString& url, THttpHeaders& headers) { return head(net, url, headers, stop); });
  tell([this] { emit captionChanged(QStringLiteral("receiving udpate information....")); });
  if (!loadList(updater, net, stop)) return;
  for (std::size_t i = 0; i < request_.books.size(); ++i) {
    const std::filesystem::path& book = request_.books[i];
    std::string source = book.string();
    const bool newer = updater.IsNewer(source, localDate(book));
    if (stop.stop_requested()) return;
    const QString caption = QStringLiteral("checking ") + PathToQString(book);
    tell([this, caption, index = int(i), newer, source = QByteArray::fromStdString(source)] {
      emit captionChanged(caption);
      emit bookChecked(index, newer, source);
    });
  }
}

bool tupdatethread::loadList(TUpdater& updater, QNetworkAccessManager& net, std::stop_token stop) {
  std::error_code ec;
  if (std::filesystem::exists(request_.listFile, ec)) {
    updater.LoadFromFile(request_.listFile);
    return true;
  }
  QString error;
  const std::optional<QByteArray> text = fetchList(net, request_.listUrl, error, stop);
  if (stop.stop_requested()) return false;
  if (!text) {
    const QString message =
        QStringLiteral("Cannot receive the update list ") + request_.listUrl + QStringLiteral(": ") + error;
    tell([this, message] { emit checkFailed(message); });
    return false;
  }
  updater.LoadFromText(bytesOf(*text));
  return true;
}

}  // namespace sorvane

/*
 * Fetches the items strictly one after another, driven by events alone: next opens the item's
 * file, and Fetch chooses a local copy (copyBlock, queued again per block) or an HTTP GET (handled
 * on the reply's signals). Both write through append, which counts written_ against the size cap.
 * Every item, however it ends, goes through endItem, which closes the streams, removes an
 * incomplete file, emits itemFinished and queues next. Skip and Cancel only set flags and abort a
 * reply.
 */
#include "app/update/downloader.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <system_error>

#include "app/common/pathtext.h"
#include "app/update/updater.h"

namespace sorvane {
namespace {

// Local copies go in blocks of 1,048,576 bytes: a 2.5 MiB file takes three writes and a fourth
// read that returns nothing and completes the item.
constexpr std::size_t kCopyBlockBytes = 1 << 20;
// A server that stops sending gives up the download after this long without a byte.
constexpr int kTransferTimeoutMs = 60000;

QString tooLarge() {
  return QStringLiteral("larger than %1 bytes").arg(kMaxDownloadBytes);
}

}  // namespace

TDownloader::TDownloader(std::vector<TDownloadItem> items, QObject* parent)
    : QObject(parent), items_(std::move(items)) {}

TDownloader::~TDownloader() = default;

void TDownloader::DownloadAll() {
  index_ = -1;
  next();
}

void TDownloader::Skip() {
  SkipRequested = true;
  // An abort makes the reply finish, and httpFinished then ends the item without a message; a
  // local copy sees the flag at its next block.
  if (Http != nullptr) Http->abort();
}

void TDownloader::Cancel() {
  CancelRequested = true;
  if (Http != nullptr) Http->abort();
}

void TDownloader::next() {
  ++index_;
  // The cancel check comes before the next item opens, so a cancel ends the run without making any
  // later item's file.
  if (CancelRequested || index_ >= int(items_.size())) {
    emit finished(CancelRequested);
    return;
  }
  SkipRequested = false;
  failure_.clear();
  written_ = maximum_ = 0;
  emit itemStarted(index_);
  const TDownloadItem& item = items_[std::size_t(index_)];
  if (item.tempFile.empty()) return endItem(false, QStringLiteral("no file name"));
  // The file is the reader's own, made afresh: whatever stands at its name goes first, so that a symbolic
  // link there is never written through.
  std::error_code ec;
  std::filesystem::remove(item.tempFile, ec);
  OutFile.open(item.tempFile, std::ios::binary | std::ios::trunc);
  if (!OutFile) return endItem(false, QStringLiteral("Cannot create file ") + PathToQString(item.tempFile));
  Fetch(item.source);
}

void TDownloader::Fetch(const std::string& src) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(src, ec))
    CopyLocal(src);
  else if (IsWebSource(src))
    DownloadHttp(src);
  else
    endItem(false, QStringLiteral("no such file"));
}

void TDownloader::CopyLocal(const std::string& src) {
  emit sourceShown(QString::fromStdString(src));
  inFile_.open(src, std::ios::binary);
  std::error_code ec;
  maximum_ = qint64(std::filesystem::file_size(src, ec));
  if (!inFile_ || ec) return endItem(false, QStringLiteral("Cannot open file"));
  if (maximum_ > kMaxDownloadBytes) return endItem(false, tooLarge());
  CopyBuffer.resize(kCopyBlockBytes);
  emit progress(0, maximum_);
  copyBlock();
}

void TDownloader::copyBlock() {
  if (SkipRequested || CancelRequested) return endItem(false, {});
  inFile_.read(CopyBuffer.data(), std::streamsize(CopyBuffer.size()));
  const std::streamsize n = inFile_.gcount();
  if (inFile_.bad()) return endItem(false, QStringLiteral("Cannot read file"));
  // Zero bytes read means end of file: the last short block set eof, so this call reads nothing
  // and the copy is complete.
  if (n == 0) return endItem(true, {});
  if (!append(CopyBuffer.data(), n)) return endItem(false, failure_);
  emit progress(written_, maximum_);
  // One block at a time, so that a skip or a cancel is seen between blocks.
  QMetaObject::invokeMethod(this, &TDownloader::copyBlock, Qt::QueuedConnection);
}

void TDownloader::DownloadHttp(const std::string& url) {
  const QString address = QString::fromStdString(url);
  emit sourceShown(address);
  if (net_ == nullptr) net_ = new QNetworkAccessManager(this);
  QNetworkRequest request{QUrl(address)};
  request.setTransferTimeout(kTransferTimeoutMs);
  Http = net_->get(request);
  connect(Http, &QNetworkReply::metaDataChanged, this, &TDownloader::takeContentLength);
  connect(Http, &QNetworkReply::readyRead, this, &TDownloader::HttpProgress);
  connect(Http, &QNetworkReply::finished, this, &TDownloader::httpFinished);
  emit progress(0, 0);
}

void TDownloader::takeContentLength() {
  maximum_ = GetContentLength(Http->rawHeaderPairs());
  // GetContentLength gives 0 when the size is unknown, which passes here; a too-large announced
  // size aborts before any body is written.
  if (maximum_ <= kMaxDownloadBytes) return;
  failure_ = tooLarge();
  Http->abort();
}

void TDownloader::HttpProgress() {
  if (Http == nullptr || !failure_.isEmpty()) return;
  const QByteArray data = Http->readAll();
  if (data.isEmpty()) return;
  if (!append(data.constData(), data.size())) {
    Http->abort();
    return;
  }
  emit progress(written_, maximum_);
}

void TDownloader::httpFinished() {
  QNetworkReply* reply = Http;
  const bool givenUp = SkipRequested || CancelRequested;
  // Collects what arrived after the last readyRead, but only for a reply that ended well and was
  // not given up.
  if (!givenUp && reply->error() == QNetworkReply::NoError) HttpProgress();
  Http = nullptr;
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (givenUp) return endItem(false, {});
  // failure_ comes before the reply's error: an abort from takeContentLength or append leaves the
  // reply with a cancelled error, and the reason set earlier is the one shown.
  if (!failure_.isEmpty()) return endItem(false, failure_);
  if (reply->error() != QNetworkReply::NoError) return endItem(false, reply->errorString());
  if (status != 200) return endItem(false, QStringLiteral("HTTP status %1").arg(status));
  // With a known size, say 1000 announced and 900 written, the item fails as "900 of 1000 bytes
  // received"; an unknown size (0) is not checked.
  if (maximum_ > 0 && written_ != maximum_)
    return endItem(false, QStringLiteral("%1 of %2 bytes received").arg(written_).arg(maximum_));
  endItem(true, {});
}

bool TDownloader::append(const char* data, qint64 size) {
  // Written as a subtraction so that written_ + size cannot overflow; with 10 bytes left under the
  // cap, an 11-byte piece fails.
  if (size > kMaxDownloadBytes - written_) {
    failure_ = tooLarge();
    return false;
  }
  OutFile.write(data, std::streamsize(size));
  if (!OutFile) {
    failure_ = QStringLiteral("Cannot write file ") + PathToQString(items_[std::size_t(index_)].tempFile);
    return false;
  }
  written_ += size;
  return true;
}

void TDownloader::endItem(bool complete, QString failure) {
  const TDownloadItem& item = items_[std::size_t(index_)];
  inFile_.close();
  inFile_.clear();
  if (OutFile.is_open()) {
    OutFile.close();
    // Closing flushes the last bytes; a failure there still turns a complete download into a write
    // failure.
    if (complete && !OutFile) {
      complete = false;
      failure = QStringLiteral("Cannot write file ") + PathToQString(item.tempFile);
    }
  }
  OutFile.clear();
  if (!complete && !item.tempFile.empty()) {
    std::error_code ec;
    std::filesystem::remove(item.tempFile, ec);
  }
  emit itemFinished(index_, complete, failure);
  // The next item starts from the event loop, not from inside the handler of this one's last event.
  QMetaObject::invokeMethod(this, &TDownloader::next, Qt::QueuedConnection);
}

}  // namespace sorvane

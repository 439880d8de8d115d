#pragma once
// The transfers of the download dialog: newer books fetched one after the other, from a folder by copying
// or from a web folder by HTTP, each into a file of its own that waits for the replacement. It works by
// events alone, never waiting in a loop, so it runs on a worker thread and takes a skip or a cancel between
// any two pieces of a transfer; it touches no window and reports through its signals.
//
// A download is complete only when all of it arrived: a failed request, an HTTP answer other than 200, fewer
// bytes than announced or more than kMaxDownloadBytes make it a failure, and its file is removed, as it is
// after a skip or a cancel.

#include <QObject>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace sorvane {

// One file to fetch.
struct TDownloadItem {
  std::string source;              // a file, or an address in a web folder
  std::filesystem::path tempFile;  // where its download is written
};

class TDownloader : public QObject {
  Q_OBJECT

 public:
  explicit TDownloader(std::vector<TDownloadItem> items, QObject* parent = nullptr);
  ~TDownloader() override;

  // Fetches every item in order; each ends with itemFinished, and the whole run with finished.
  void DownloadAll();
  // Gives up the item under way; the next one follows.
  void Skip();
  // Gives up the item under way and every later one.
  void Cancel();

 signals:
  void itemStarted(int index);
  // Where the item under way comes from: its web address or file.
  void sourceShown(const QString& source);
  // Bytes written of the item under way, and its size (0 while unknown).
  void progress(qint64 position, qint64 maximum);
  // complete: the whole file arrived. failure: why it did not; empty after a skip or a cancel.
  void itemFinished(int index, bool complete, const QString& failure);
  void finished(bool cancelled);

 private:
  void next();
  void Fetch(const std::string& src);
  void CopyLocal(const std::string& src);
  void copyBlock();
  void DownloadHttp(const std::string& url);
  void takeContentLength();
  void HttpProgress();
  void httpFinished();
  // Appends bytes to the item's file; false (with failure_ set) when they cannot be written or would make
  // the file too large.
  bool append(const char* data, qint64 size);
  void endItem(bool complete, QString failure);

  std::vector<TDownloadItem> items_;
  int index_ = -1;
  bool SkipRequested = false;
  bool CancelRequested = false;
  std::ofstream OutFile;
  std::ifstream inFile_;
  qint64 written_ = 0;
  qint64 maximum_ = 0;
  QString failure_;
  std::vector<char> CopyBuffer;
  QNetworkAccessManager* net_ = nullptr;
  QNetworkReply* Http = nullptr;
};

}  // namespace sorvane

#pragma once
// The update check's worker: as a job off the reader's thread (app/common/jobrunner.h) it reads the update
// list (the file "updates.txt" when there is one, else the answer of the update address) and asks, book by
// book, whether the list's source is newer. It touches no window and no book record: what it finds reaches
// the reader only through its signals, sent on the thread that made the worker, and finished comes last.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

#include "app/common/jobrunner.h"

class QNetworkAccessManager;

namespace sorvane {

class TUpdater;

// What one check needs, taken on the reader's thread when it starts.
struct TUpdateRequest {
  std::filesystem::path listFile;            // the local update list, read when it exists (may be empty)
  QString listUrl;                           // else the update list is fetched from here
  std::vector<std::filesystem::path> books;  // the listed book files
};

class tupdatethread : public QObject {
  Q_OBJECT

 public:
  explicit tupdatethread(TUpdateRequest request, QObject* parent = nullptr);
  // Stops the check and waits for it; nothing it found after that is sent.
  ~tupdatethread() override;

  void start();
  // Asks the check to stop: a request under way is given up, and no book is checked after it.
  void Stop();

 signals:
  // A text for the main window's caption: what the check is doing.
  void captionChanged(const QString& caption);
  // Book `index` of the request: newer or not, and its source (the book's own path when the list does not
  // name it).
  void bookChecked(int index, bool newer, const QByteArray& source);
  // The check failed, mostly for want of an update list; no book is checked after it.
  void checkFailed(const QString& message);
  // The check has ended, stopped or not.
  void finished();

 private:
  void Execute(std::stop_token stop);
  // Fills the updater's list from the file or the address; false after checkFailed. Throws EEngineError when
  // the file cannot be read.
  bool loadList(TUpdater& updater, QNetworkAccessManager& net, std::stop_token stop);
  // Sends a signal from the job on this object's thread.
  void tell(std::function<void()> send);

  TUpdateRequest request_;
  TJobRunner runner_;
};

}  // namespace sorvane

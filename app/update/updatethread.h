#pragma once
// The update check's worker: on a thread of its own it reads the update list (the file "updates.txt" when
// there is one, else the answer of the update address) and asks, book by book, whether the list's source is
// newer. It touches no window and no book record: what it finds reaches the reader only through its
// signals, which are queued to the thread that started it.

#include <QByteArray>
#include <QString>
#include <QThread>
#include <filesystem>
#include <vector>

class QNetworkAccessManager;

namespace sorvane {

class TUpdater;

// What one check needs, taken on the reader's thread when it starts.
struct TUpdateRequest {
  std::filesystem::path listFile;            // the local update list, read when it exists (may be empty)
  QString listUrl;                           // else the update list is fetched from here
  std::vector<std::filesystem::path> books;  // the listed book files
};

class tupdatethread : public QThread {
  Q_OBJECT

 public:
  explicit tupdatethread(TUpdateRequest request, QObject* parent = nullptr);
  // Stops the check and waits for the thread.
  ~tupdatethread() override;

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

 protected:
  void run() override;

 private:
  void Execute();
  // Fills the updater's list from the file or the address; false after checkFailed. Throws EEngineError when
  // the file cannot be read.
  bool loadList(TUpdater& updater, QNetworkAccessManager& net);

  TUpdateRequest request_;
};

}  // namespace sorvane

#pragma once
// The update check as the main window runs it: it hands the list of books to the worker thread, shows the
// worker's progress in the window's caption, writes the update flag and source of each book record as the
// answers come in, and then offers the newer books in the download dialog or says that there are none. One
// check runs at a time.
//
// Settings: [setting] update_url, the address of the update list, read when no "updates.txt" is in the
// program folder or the configuration folder.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace sorvane {

class TDialogs;
class TProgramSettings;
class tupdatethread;
struct TDbinfo;

class TUpdateCheck : public QObject {
  Q_OBJECT

 public:
  // window: the main window, which owns the check, shows its progress and makes way for the download
  // dialog. settings: the program settings and folder, read as a check starts. books: the main window's book
  // list, which the check revises; it outlives the check. listChanged: the book records' update fields
  // changed.
  TUpdateCheck(QWidget& window, TDialogs& dialogs, const TProgramSettings& settings,
               std::vector<TDbinfo>& books, std::function<void()> listChanged);
  // Stops a check under way.
  ~TUpdateCheck() override;

  // Starts a check of the listed books (mupdateClick); nothing while one runs.
  void Start();
  bool Running() const { return running_; }

 signals:
  void runningChanged(bool running);

 private:
  void bookChecked(int index, bool newer, const QByteArray& source);
  void checkFailed(const QString& message);
  void checkFinished();
  void offerDownloads();
  void setRunning(bool running);

  QWidget& window_;
  TDialogs& dialogs_;
  const TProgramSettings& settings_;
  std::vector<TDbinfo>& list_;
  std::function<void()> listChanged_;
  tupdatethread* thread_ = nullptr;
  bool running_ = false;
  QString caption_;
  QString failure_;
  // The books as they were listed when the check started (the list may be sorted or read again meanwhile).
  std::vector<std::filesystem::path> books_;
  std::vector<std::filesystem::path> targets_;
  std::vector<std::string> sources_;
};

}  // namespace sorvane

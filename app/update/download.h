#pragma once
// The download dialog: it offers the newer books the update check found, fetches them as a job off the
// window's thread (app/common/jobrunner.h) into a folder of downloads, and, when the person agrees, puts each
// complete download in place of its book. A book is replaced in one rename, so it is either the old file or
// the whole new one; a download that failed, was skipped or is no readable book never replaces anything.

#include <QDialog>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/jobrunner.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace sorvane {

class TDialogs;
struct TDownloadItem;

class Tfrmdownload : public QDialog {
  Q_OBJECT

 public:
  // Targets[i] is the book that Sources[i] replaces; downloads wait in tempFolder.
  Tfrmdownload(TDialogs& dialogs, std::vector<std::filesystem::path> targets,
               std::vector<std::string> sources, std::filesystem::path tempFolder, QWidget* parent = nullptr);
  // Stops the transfers and removes every download that has not replaced its book.
  ~Tfrmdownload() override;

  // Starts the downloads; when they are over, offers the replacement (unless cancelled) and closes.
  void btnstartClick();
  void btnskipClick();
  // Asks first; an agreed cancel stops before the next file and offers no replacement.
  void btncancelClick();

  bool Busy() const { return Busy_; }
  int DoneCount() const { return DoneCount_; }

 signals:
  // To the transfers, on the job's thread.
  void skipRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void createControls();
  void itemStarted(int index);
  void showSource(const QString& source);
  void showProgress(qint64 position, qint64 maximum);
  void itemFinished(int index, bool complete, const QString& failure);
  // The job: the transfers, run in the events of the job's thread until they are over.
  void transfer(std::vector<TDownloadItem> items, TJobControl& control);
  void downloadsFinished(bool cancelled);
  void ReplaceFiles();
  std::filesystem::path tempFileOf(std::size_t i) const;

  TDialogs& dialogs_;
  std::vector<std::filesystem::path> Targets;
  std::vector<std::string> Sources;
  std::filesystem::path tempFolder_;
  // Per target: its download is complete and is a book.
  std::vector<bool> done_;
  QStringList failures_;
  bool CancelRequested = false;
  bool Busy_ = false;
  int DoneCount_ = 0;
  bool started_ = false;

  QLabel* lbldownloading = nullptr;
  QLabel* lblsource = nullptr;
  QLabel* lbldlbyte = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* btnstart = nullptr;
  QPushButton* btnskip = nullptr;
  QPushButton* btncancel = nullptr;
  // Last, so that the transfers have ended before what they report to goes.
  TJobRunner runner_;
};

}  // namespace sorvane

#pragma once
// The main window: the list of books beside the program with their header data, sorting by column, a search
// over all books, the book's logo, the language menu, and the clipboard watcher that feeds the book windows'
// automatic look-ups. It receives what a second start hands over and opens the command line's books once.
// Closing it while book windows are open only hides it; it shows again when the last of them closes.
//
// Its menu starts the update check (app/update/updatecheck.h).
//
// Settings: [option] language, [frmMain] sorttype and placement, [setting] autodict and autosearch.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/common/dialogs.h"
#include "app/common/jobrunner.h"
#include "app/mainwindow/searchall.h"
#include "engine/basetype.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace sorvane {

class TBookListModel;
class TDialogs;
class TfrmData;
class TMainWindowHost;

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // Counts the hits of a query in one book (by default TSearchShelf::CountBookHits, which keeps the books
  // open between searches); called on the search's threads, several books at once
  // (app/mainwindow/searchall.h).
  using THitCounter = TSearchAllRun::TCounter;

  // commandLine: the program's parameters in the text form of file names (app/common/pathtext.h), relative
  // file names taken against startFolder.
  TfrmMain(TMainWindowHost& desktop, TDialogs& dialogs, QStringList commandLine,
           std::filesystem::path startFolder);
  ~TfrmMain() override;

  // A second start connected: the window comes to the front.
  void BringToFront();
  // A second start's argument (file-name encoding): opens the book, or moves its open window to the link.
  void WMOpenBuffered(const QByteArray& bytes);
  // A second start's argument was too long: it is dropped and the person told.
  void HandOverTooLong();

  // The first activation runs the command line; with no book window open, the window shows.
  void activate();
  void ProcessCommandLine();

  // A click on a column header: sorts by it, the same column again the other way round; column 0 reads the
  // folder again.
  void SortList(int column);
  // Starts the search text over every listed book as a job (app/common/jobrunner.h), several books at a
  // time, and returns at once; the list fills as the books are done, and searchFinished comes when the
  // search is done or cancelled. While one runs, a second call cancels it (as does closing the window); the
  // end of the program stops it, and nothing of it is delivered after that.
  void SearchAll();
  bool Searching() const { return searching_; }
  // Opens the selected book; the search text, when there is one, goes to its window.
  void OpenSelected();
  // Checks the clipboard and offers a new text to every book window.
  void PollClipboard();
  // The clipboard is polled every 500 ms while on (a book window's automatic look-up wants it).
  void SetClipboardWatch(bool on);
  bool ClipboardWatched() const;
  // Reads the clipboard's text (ClipboardWideText by default; a test gives its own).
  void SetClipboardReader(std::function<std::u16string()> reader) { clipboardreader_ = std::move(reader); }
  // Ends the program, whatever windows are open. The one end: every box, dialog and menu still open is
  // answered as Cancel and the end waits until their loops have left the stack (no window is freed under
  // them); then the desktop saves every window and the program settings and tells in one box what those
  // saves reported, and exitRequested is emitted.
  void Exit();
  // The same end asked for from outside (a signal, the session ending): what the saves reported goes to
  // standard error, since nobody may be there to answer a box; the end's own box, when it shows already,
  // closes and its text goes there.
  void ExitFromOutside();
  // A book window the person closed is gone: with none left open and no end asked for, the window comes back.
  void bookWindowClosed();

  void SetHitCounter(THitCounter counter) { hitCounter_ = std::move(counter); }

  const std::vector<TDbinfo>& Books() const { return books_; }
  // The list's order (the column, negative when descending), the books' total size and the last search's
  // total hits, and whether the command line's books were opened.
  int SortType() const { return sortType_; }
  std::int64_t TotalSize() const { return totalSize_; }
  std::int64_t TotalHits() const { return totalHits_; }
  bool CommandLineDone() const { return commandLineDone_; }

 signals:
  // The program is to end: every window and the settings are saved and the book windows freed.
  void exitRequested();
  // A search over all books is done or was cancelled; its results are in the list.
  void searchFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createControls();
  void createMenu();
  void BuildLanguageMenu(const std::u16string& saved);
  void languageClicked(int index);
  // The caption: the settings file the program reads.
  void showSettingsFileName();
  void rescan();
  void refreshList();
  // The search's job, while the run searches the books on its threads: what is done is shown as it comes,
  // and a cancel of the job cancels the run. Returns every book's result.
  std::vector<TSearchAllRun::TResult> followSearch(TSearchAllRun& run, TJobControl& control);
  // The books done so far show their hits, the label the share of books done.
  void showSearchProgress(const std::vector<TSearchAllRun::TResult>& results);
  void searchEnded(TJobOutcome outcome, const QString& error);
  // The end of the run, once no loop of a box, a dialog or a menu is on the stack.
  void endRun();
  void saveState();
  void openFileFromDialog();
  void chooseEpubToc();
  // The About window, until it is closed.
  void showAbout();
  // Image1 shows the selected book's logo.
  void showLogo();
  std::filesystem::path startRelative(const std::u16string& file) const;

  TMainWindowHost& desktop_;
  TDialogs& dialogs_;
  std::function<std::u16string()> clipboardreader_;
  int sortType_ = 0;
  std::int64_t totalSize_ = 0;
  std::int64_t totalHits_ = 0;
  bool commandLineDone_ = false;
  bool autoDictOn_ = true;
  bool autoSearchOn_ = false;
  QStringList commandLine_;
  std::filesystem::path startFolder_;
  std::filesystem::path BookFolder;
  // The book list as the program folder was last read (scandatabases); the update check revises it.
  std::vector<TDbinfo> books_;
  // The books the search over all books keeps open; freed when the folder is read again.
  TSearchShelf shelf_;
  THitCounter hitCounter_;
  QString LastClipboardText;
  bool searching_ = false;
  QString searchCaption_;
  // The books of the running search, in the list's order at its start.
  std::vector<std::filesystem::path> searchFiles_;
  // Written by the search's job; read once it has finished.
  std::vector<TSearchAllRun::TResult> searchResults_;
  bool stateSaved_ = false;
  bool endQueued_ = false;
  TTelling endTelling_ = TTelling::Box;

  TBookListModel* model_ = nullptr;
  QLabel* sorvanelogo = nullptr;
  QLabel* Image1 = nullptr;
  QTableView* lvvdb = nullptr;
  QLabel* lblhit = nullptr;
  QLineEdit* editTofind = nullptr;
  QPushButton* btnSearchAll = nullptr;
  QPushButton* btnAdvance = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnOpen = nullptr;
  QPushButton* btnupdate = nullptr;
  QMenu* TrayIconPopup = nullptr;
  QMenu* mLanguage = nullptr;
  QActionGroup* languageGroup_ = nullptr;
  std::vector<QAction*> languageItems_;
  QTimer* Timer1 = nullptr;
  // Last: the search's job, which uses the shelf, the counter and the results above, has ended before they
  // go.
  TJobRunner searchRunner_;
};

}  // namespace sorvane

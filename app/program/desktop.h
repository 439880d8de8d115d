#pragma once
// The desktop: the reader's owner of program-wide state. It is never shown. It holds the program settings,
// the program-wide options (TReaderOptions, which it hands to every book window), the list of dictionary
// books, the tag styles every text viewer loads, the glyph library, and up to ten book windows, which it
// opens on request of the main window, the command line, a second start and dropped files.
//
// Settings: the options' (app/common/readeroptions.h); [option] language (written at the end); [backlink]
// (handed to the book pool).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bookwindow/bookwindowhost.h"
#include "app/commands/actionhost.h"
#include "app/common/dialogs.h"
#include "app/common/readeroptions.h"
#include "app/mainwindow/mainwindowhost.h"
#include "engine/settings.h"
#include "engine/widestrings.h"
#include "ui/qttranslations.h"

class QWidget;

namespace sorvane {

class TfrmData;
class TfrmMain;
class Tfrmccgfind;
class TSorvaneAction;
class Tfrmnotes;

// Where the desktop finds what it reads.
struct TDesktopSetup {
  std::filesystem::path programFolder;   // the glyph library, styles, languages and books are there
  std::filesystem::path programFile;     // the program itself (the read-only medium test)
  std::filesystem::path settingsFile;    // the program settings file
  std::vector<std::string> queryParams;  // the web server's request parameters (ReadQueryParams)
  // Books opened to be read get a pair index in the cache folder (TBookPoolOptions::pairIndexes).
  bool pairIndexes = false;
};

class TfrmDesktop : public QObject, public TBookWindowHost, public TActionHost, public TMainWindowHost {
  Q_OBJECT

 public:
  static constexpr int kMaxBookWindows = 10;

  // Builds the desktop in order: folders, glyph library, settings, options, dictionary books, styles, the
  // read-only medium test and the back-link list. The program folder should be the current folder.
  TfrmDesktop(const TDesktopSetup& setup, TDialogs& dialogs);
  // Ends the run (EndRun, telling on standard error, unless it ended already) and frees everything.
  ~TfrmDesktop() override;
  TfrmDesktop(const TfrmDesktop&) = delete;
  TfrmDesktop& operator=(const TfrmDesktop&) = delete;

  // Opens the book at file in a new window and moves it to link when link is not empty. Returns the window,
  // or nullptr when no slot is free, there is no such book or it cannot be opened (the person is told,
  // except for a missing file whose name does not end in ".vdb"), or the run has ended; no window is left
  // behind then.
  TfrmData* OpenBookWindow(const std::filesystem::path& file, const QString& link) override;
  // The window of the last slot that shows the book at file (paths compared in canonical form), or nullptr.
  TfrmData* FindBookWindow(const std::filesystem::path& file) const override;
  // The window in slot i (0..9), or nullptr.
  TfrmData* BookWindow(int i) const;
  std::vector<TfrmData*> BookWindows() const override;
  int OpenWindowCount() const override;

  // Opens each file whose extension is exactly ".vdb"; other files are ignored.
  void OpenDroppedFiles(const std::vector<std::filesystem::path>& files) override;

  // Fills the dictionary lists with the books of folder (the program folder when empty) whose header marks
  // them as dictionaries.
  void ScanBooks(const std::filesystem::path& folder);
  // The style list from fonts.ini in the current folder, else the program folder's, completed with the
  // default styles.
  void LoadStyleList();

  // The program settings file (open from the desktop's start until the end of the run) and the program
  // folder, handed to every window that reads them.
  TProgramSettings& Settings() override { return settings_; }

  // The program-wide options as they stand; every book window has them.
  const TReaderOptions& Options() const override { return options_; }
  // Makes options current: the search engine's switch follows, and every book window gets them.
  void SetOptions(const TReaderOptions& options) override;

  // Makes language index current and gives every book window its texts in it; Qt's own texts (its dialogs'
  // and buttons') follow.
  void LanguageClick(int index) override;

  // A warning from a text viewer.
  void showwarning(const QString& text) override;

  // The one end of the run, before anything is torn down: every book window (open, or closed and not yet
  // freed) writes its settings and notes, then the desktop's options and the program settings file are
  // written, each whatever the others reported. Then the book windows are freed, and what the saves
  // reported (with what closed windows left untold) is told once: in one box when the person asked for the
  // end (Exit, closing the main window), else on standard error (asked for from outside, or the event loop is
  // gone). Runs once; a later call does nothing, and no book window opens after it. REQUIRES: called from
  // the program's own event loop, with no loop of a box, a dialog or a menu on the stack (InNestedLoop is
  // false), never from inside a window's own handler.
  void EndRun(TTelling telling) override;
  // While EndRun's box shows: the box closes and its text goes to standard error. Nothing otherwise.
  void TellEndOnStandardError() override;

  // Closes the windows of every book whose file changed on disk under it (cut short, replaced, rewritten or
  // removed) as the person would close them, so their settings and notes are written, and then tells the
  // person once per book. The desktop runs it every kBookCheckInterval; it does nothing inside a nested
  // event loop.
  void CloseChangedBooks();
  static constexpr std::chrono::milliseconds kBookCheckInterval{1000};

  TDialogs& Dialogs() const override { return dialogs_; }
  // The dictionary books the refer areas look words up in, as ScanBooks found them.
  const TWideStringList& dictionaryFiles() const override { return dictionaryFiles_; }
  const TWideStringList& dictionaryTitles() const override { return dictionaryTitles_; }
  // The tag styles ("tag=face,size,colour" lines) every text viewer draws with.
  const TWideStringList& Styles() const override { return styles_; }
  // Sets the style of tag (a book's own fonts): a new line, or the one the tag had.
  void SetStyle(std::u16string_view tag, std::u16string_view style) override;
  // The person asked for the end of the run (Exit, closing the main window), or it ended.
  bool ExitRequested() const override { return exitRequested_; }
  void RequestExit() override { exitRequested_ = true; }
  // The commands of every book window's menus and keys.
  TSorvaneAction& Actions() const { return *actions_; }
  TBookWindowActions& BookWindowActions() const override;
  // The program's one character finder, made on first use and kept (with its boxes) between uses.
  // Throws EFileMappingError when the program folder's component table cannot be read.
  Tfrmccgfind& CharFinder() override;
  // The program's one note-type chooser, made on first use and kept, so its boxes stay as the person left
  // them.
  Tfrmnotes& NoteTypes() override;

  // The main window of the run (null for none): it is minimised when a book window opens, comes back when
  // the last one closes, and is what ShowBookList brings forward and SetClipboardWatch switches.
  void SetMainWindow(TfrmMain* main) override;
  void ShowBookList() override;
  void SetClipboardWatch(bool on) override;

 signals:
  // A book window opened; the main window gets out of its way.
  void bookWindowOpened();
  // A book window was closed by the person.
  void bookWindowClosed();

 private:
  void readOptions();
  void writeOptions() const;
  int freeSlot() const;
  void windowClosed(TfrmData* window);
  // Saves the windows the person closed, frees them, and then tells what their saves reported (unless the
  // run is ending: its end tells it).
  void purgeClosed();

  TDialogs& dialogs_;
  TProgramSettings settings_;
  std::filesystem::path programFile_;
  TReaderOptions options_;
  bool exitRequested_ = false;
  TWideStringList dictionaryFiles_;
  TWideStringList dictionaryTitles_;
  TWideStringList styles_;
  std::array<std::unique_ptr<TfrmData>, kMaxBookWindows> slots_;
  std::unique_ptr<Tfrmccgfind> charFinder_;
  std::unique_ptr<TSorvaneAction> actions_;
  std::unique_ptr<Tfrmnotes> noteTypes_;
  QPointer<TfrmMain> main_;
  // Windows the person closed, saved and freed once their close has run its course.
  std::vector<std::unique_ptr<TfrmData>> closed_;
  // What saves reported that is still to be told.
  std::vector<TNotice> untold_;
  bool ended_ = false;
  // What EndRun's box tells, while it shows.
  std::optional<std::vector<TNotice>> endBox_;
  QTimer bookCheck_;
  TQtTranslations qtTexts_;
};

}  // namespace sorvane

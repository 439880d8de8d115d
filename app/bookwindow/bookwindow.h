#pragma once
// A book's window: a top-level window of its own that holds its book from the pool for as long as it is
// open. On the left a page per contents-tree definition of the book, with its search panel above its
// contents tree; on the right
// the text area with the main viewer above the second one, the dictionary bar and the refer tabs.
//
// The book's own settings file (booksettings.h) is read when the book opens and written back when the
// window closes: the view settings in [setting], and the reader's notes. The file and the notes belong to the
// book's annotation store, which every window on the book shares (engine/annotationstore.h). A settings file
// that cannot be read is reported and left alone: the window then writes nothing back to it. A failed save is
// reported and the old file kept.
//
// The window is made of parts, each answering for one of its children: the viewers (bookwindowviewers.h),
// the left pane's search pages (bookwindowsearch.h) and their contents trees (bookwindowcontents.h), the
// popup menus (bookwindowmenus.h), and the notes, result lists, refer area and note exchange
// (bookwindowparts.h). The window keeps the book, its settings and the commands of its own.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/bookwindow/bookwindowcontents.h"
#include "app/bookwindow/bookwindowmenus.h"
#include "app/bookwindow/bookwindowparts.h"
#include "app/bookwindow/bookwindowsearch.h"
#include "app/bookwindow/bookwindowviewers.h"
#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/readeroptions.h"
#include "app/refer/referarea.h"
#include "engine/bookref.h"
#include "engine/inifile.h"
#include "engine/notes.h"

class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QTabWidget;

namespace sorvane {

class TBookWindowHost;
class TfrmGotoline;
class TTextViewer;
class TTreeSplitter;

class TfrmData : public QWidget, private TBookWindowCore, public TBookTitleSource {
  Q_OBJECT

 public:
  // The window's texts come from the language file's section of this name.
  static constexpr const char* kFormName = "frmData";

  // desktop (may be null) is what holds the window (bookwindowhost.h): it shows the window's messages, holds
  // the program's styles and fills the window's menus; options are the program-wide options the window and
  // its viewers go by; program (may be null: nothing is read or kept there) holds the program settings and
  // folder, and outlives the window.
  explicit TfrmData(TBookWindowHost* desktop = nullptr, TReaderOptions options = {},
                    TProgramSettings* program = nullptr);
  ~TfrmData() override;

  // Opens the book at file with a reference of the window's own, reads its settings file and builds the
  // contents trees. False when there is no such book; throws EEngineError when the book cannot be opened.
  // A settings file that cannot be read is reported; the book opens with the default settings then.
  bool OpenBook(const std::filesystem::path& file);
  bool HasBook() const { return static_cast<bool>(book_); }
  // The file of the book the window shows; empty before OpenBook.
  const std::filesystem::path& BookFileName() const { return file_; }
  TSorvaneDB* Db() const override { return book_.get(); }
  // The error guard names the window's book in its messages.
  std::optional<std::u16string> BookTitle() const override;

  // Writes the view settings and notes to the book's settings file and the window's record to the program
  // settings, then lets the book go. Shows nothing: it returns what the person is to be told (a settings
  // file that could not be written, its old file kept; the copy kept of a file in a legacy encoding), for
  // the caller to tell once no window is being torn down. Runs once per opened book; a second call does
  // nothing.
  std::vector<TNotice> SaveSettings();

  // The window's parts: its two viewers (and what they ask of the window), the left pane with its search
  // pages and find box, the pages' contents trees, the popup menus with the look-ups, and the note exchange.
  TBookWindowViewers& Viewers() const override { return *viewers_; }
  TBookWindowSearch& Search() const override { return *search_; }
  TBookWindowContents& Contents() const override { return *contents_; }
  TBookWindowMenus& Menus() const override { return *menus_; }
  TBookWindowNoteExchange& NoteExchange() const { return *exchange_; }
  // The text area below the main viewer: the refer tabs, the second viewer and the dictionary.
  TReferArea* referArea() const { return referArea_; }
  // The left pane's pages.
  QTabWidget* Pages() const { return PageControl; }
  // The main viewer and the second one ("viewer2"), made with the window.
  TTextViewer* Viewer() const { return &viewers_->Main(); }
  TTextViewer* Viewer2() const { return &viewers_->Second(); }

  // Moves the main viewer to a link target of the book ("id", or "id#lines" for lines below it), keeping the
  // place in the history, and brings the window forward. A target the book does not have moves nothing.
  void GoLink(const QString& link);
  // Moves the main viewer to the target of a local link id; false when the book has no such id.
  bool GoLocalLinkId(const QString& id);
  const QString& LastLink() const { return lastLink_; }
  // A text found on the clipboard: shorter than 10 characters, it goes into the find box (auto search) or
  // the dictionary box (auto dictionary).
  void PutFindText(const QString& text);
  const QString& LastPutText() const { return lastPutText_; }
  // F12: the character finder, unless it is showing already, selecting into the dictionary box when that
  // has the focus and into the find box otherwise.
  void FindChar();
  // The language of the user interface changed: the search panels, the hints ("<name>.hint") of the
  // window's parts and the match types of the dictionary box take the new language's texts.
  void LanguageChanged();

  // Ctrl+G: the go-to-line dialog for the main viewer's current line (its number, and its page-and-line
  // address), shown without waiting; the main viewer's range is unlocked so the jump may leave it. Null
  // without a book or without the desktop's dialogs.
  TfrmGotoline* ShowGotoLine();
  // The focused viewer's selection (at most 20 characters) in a new glyph composer over the window; a sample
  // description sequence when nothing is selected.
  void mGlyphInfoClick();
  // The automatic look-ups of clipboard texts, one at most: auto dictionary and auto search. The main
  // window polls the clipboard while either is on.
  void mAutodictClick();
  void mAutoSearchClick();
  bool AutoDict() const { return autoDict_; }
  bool AutoSearch() const { return autoSearch_; }
  // Flips whether the pointer over a page gives its scroll bar the focus; the book's settings keep it.
  void mAutofocusClick();
  // Shows the main window with the list of books.
  void mListVdbClick();
  // Flips locking the main viewer to the selected node's range; off, the range is let go at once.
  void ToggleAutoLock();
  // Flips hiding the tree nodes without hits.
  void Hide0hit();
  // The script conversion (engine/codeconv.h) of all the window shows of books: both viewers' text and
  // headings, the contents trees' and the range tables' captions. The book's settings keep it.
  void SetConversion(std::int32_t mode);
  // The lines of context the second viewer shows around each line it lists; the book's settings keep them.
  // Nothing while the second viewer shows no book.
  void SetExcerptLines(std::int32_t lines);
  // Shows or hides the left pane; shows or hides the second viewer.
  void toggleshowtree();
  void toggleshowrefer();
  // The check marks of the window's menus from the state each shows (the action set knows where it lives).
  void UpdateMenuChecks() override;

  // The program-wide options the window goes by, and new ones (the viewers open pictures as they say at
  // once).
  const TReaderOptions& Options() const { return options_; }
  void SetOptions(const TReaderOptions& options);
  // The view settings of section [setting] as the window holds them: as read when the book opened, with
  // what the window changed since. What the widgets keep themselves (the viewers' font and top line, the
  // active page, the marker colours, the match type) is gathered from them only when the settings are saved.
  const TBookViewSettings& viewSettings() const override { return settings_; }
  // The per-book settings file, shared by every window on the book; null before OpenBook, after
  // SaveSettings, and when it could not be read.
  TMemIniFile* BookIni() const override { return store_ ? store_->ini() : nullptr; }
  // The reader's notes on the book, shared by every window that shows it (empty lists without a book).
  // The notes the viewers show: another reader's while a view is shown, else the book's.
  TBookNotes& Notes() const override { return exchange_->shownNotes(); }
  // The book's annotation store, held from OpenBook to SaveSettings; null otherwise.
  const std::shared_ptr<TAnnotationStore>& AnnotationStore() const override { return store_; }
  // Bookmarks, markers, user links, text notes and favourites.
  TAnnotationCommands& Annotations() const override { return notes_->commands(); }

 signals:
  // The person closed the window; its owner frees it.
  void closed(TfrmData* window);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Becoming the active window: the marks show the options as other windows may have left them, and the
  // find box has the focus.
  void changeEvent(QEvent* event) override;
  // The breadcrumb turns red under the pointer.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildLayout();
  // The action set fills the menu bar and the popups; the book's own items go among them.
  void buildMenu();
  void buildShortcuts();
  void loaddbini(const std::filesystem::path& file);
  // Takes the settings as the window's own and shows them in its widgets.
  void applySettings(const TBookViewSettings& settings);
  // The window's settings with what its widgets hold now.
  TBookViewSettings collectSettings() const;
  void showTree(bool shown);
  void writeProgramRecord();
  // The main window's clipboard watch follows the automatic look-ups.
  void updateClipboardWatch() const;

  TBookWindowHost* desktop_ = nullptr;
  TReaderOptions options_;
  TProgramSettings* program_ = nullptr;
  bool closedByUser_ = false;
  bool autoDict_ = false;
  bool autoSearch_ = false;
  TBookRef book_;
  std::filesystem::path file_;
  // The book's notes and settings file, shared with the other windows on the book.
  std::shared_ptr<TAnnotationStore> store_;
  TBookViewSettings settings_;
  // The window's parts, which ask the window and its settings: they go before them.
  std::unique_ptr<TBookWindowNotes> notes_;
  std::unique_ptr<TBookWindowMenus> menus_;
  std::unique_ptr<TBookWindowViewers> viewers_;
  std::unique_ptr<TBookWindowResults> results_;
  std::unique_ptr<TBookWindowContents> contents_;
  std::unique_ptr<TBookWindowSearch> search_;
  std::unique_ptr<TBookWindowRefer> refer_;
  std::unique_ptr<TBookWindowNoteExchange> exchange_;

  QMenuBar* menuBar_ = nullptr;
  TTreeSplitter* Splitter1 = nullptr;
  QWidget* treePanel = nullptr;
  QWidget* searchPanel = nullptr;
  QComboBox* cbsearchtype = nullptr;
  QComboBox* edittofind = nullptr;
  QTabWidget* PageControl = nullptr;
  QWidget* textpanels = nullptr;
  QLabel* lblParents = nullptr;
  TReferArea* referArea_ = nullptr;
  // The dictionary controls, parts of the refer area.
  QComboBox* DictMatchType = nullptr;
  QComboBox* dicttofind = nullptr;
  QLabel* lblStatus = nullptr;
  QAction* mFindDict = nullptr;
  QString lastLink_;
  QString lastPutText_;
};

}  // namespace sorvane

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

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/bookwindow/bookwindowparts.h"
#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/readeroptions.h"
#include "app/refer/referarea.h"
#include "app/search/searchpanelhost.h"
#include "engine/bookref.h"
#include "engine/inifile.h"
#include "engine/notes.h"
#include "render/viewerhost.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTabWidget;
class QTreeView;
class QModelIndex;
class QUrl;

namespace sorvane {

class TComponentTable;
class TContentsModel;
class TEditorItem;
class TResultGrid;
class TSearchScheme;
class TFrmSearch;
struct TTreeScheme;
struct TTreeNodeData;
class TfrmDesktop;
class TfrmGotoline;
class TTextFormatter;
class TTextViewer;
class TTreeSplitter;

class TfrmData : public QWidget,
                 public TViewerHost,
                 public TSearchPanelHost,
                 private TBookWindowCore,
                 public TBookTitleSource {
  Q_OBJECT

 public:
  // The window's texts come from the language file's section of this name.
  static constexpr const char* kFormName = "frmData";
  static constexpr int kMaxPages = 16;
  static constexpr int kMaxLookupEntries = 10;

  // desktop (may be null) shows the window's messages and holds the program's styles; options are the
  // program-wide options the window and its viewers go by; program (may be null: nothing is read or kept
  // there) holds the program settings and folder, and outlives the window.
  explicit TfrmData(TfrmDesktop* desktop = nullptr, TReaderOptions options = {},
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

  // Moves the main viewer to a link target of the book ("id", or "id#lines" for lines below it), keeping the
  // place in the history, and brings the window forward. A target the book does not have moves nothing.
  void GoLink(const QString& link);
  // Moves the main viewer to the target of a local link id; false when the book has no such id.
  bool GoLocalLinkId(const QString& id);
  // A text found on the clipboard: shorter than 10 characters, it goes into the find box (auto search) or
  // the dictionary box (auto dictionary).
  void PutFindText(const QString& text);
  // A text to search the book for at once: it goes into the find box and the active panel runs it.
  void SetFindText(const QString& text);
  // The find box with the main viewer's selection (at most 20 characters) in it, searched at once.
  void GoToFind();
  // F12: the character finder, unless it is showing already, selecting into the dictionary box when that
  // has the focus and into the find box otherwise.
  void FindChar();
  // Lookup entry `index` of the selection menu opened for the main viewer's selection.
  void LookupClick(int index);
  // Enter in a find box: its text goes to the top of the box's history.
  void AddFindHistory(QComboBox* box);
  // Selects the contents-tree node that holds the offset, opening its ancestors; the tree's own selection
  // handling stays out of it.
  void goTreeNodeByVoff(std::int32_t voff);
  // The search whose hits both viewers mark and filter: the scheme of the active page.
  void SetActiveScheme(TSearchScheme* scheme);
  // The viewer most commands act on: the second one when it has the focus, else the main one.
  TTextViewer* FocusedViewer() const override;
  // Rebuilds the ancestor items of a popup menu: one per ancestor of the focused viewer's page, then one
  // that selects the page's tree node.
  void CreateparentMenuitems(QMenu& menu);
  // The popup item that opens the passage's source file in the outside editor (app/bookwindow/editoritem.h).
  TEditorItem* editorItem() const { return editorItem_; }
  void mIkwClick();
  // How a lookup address is opened (the desktop's opener unless replaced).
  void setUrlOpener(std::function<void(const QUrl&)> open) { urlopener_ = std::move(open); }
  // The address of lookup entry `index` of the current language ("$_;" stands for the selection); empty
  // when there is none.
  const QString& LookupUrl(int index) const { return lookupUrls_.at(std::size_t(index)); }
  void setLookupUrl(int index, const QString& url) { lookupUrls_.at(std::size_t(index)) = url; }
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
  // Flips whether the pointer over a page gives its scroll bar the focus; the book's settings keep it.
  void mAutofocusClick();
  // Shows the main window with the list of books.
  void mListVdbClick();
  // Top of the tree: its top level closed, the viewers free of their ranges, the main viewer at the start.
  void ResetView() override;
  // Flips locking the main viewer to the selected node's range; off, the range is let go at once.
  void ToggleAutoLock();
  // Flips hiding the tree nodes without hits.
  void Hide0hit();
  // The lines of context the second viewer shows around each line it lists; the book's settings keep them.
  // Nothing while the second viewer shows no book.
  void SetExcerptLines(std::int32_t lines);
  // The search-type box chose a page: it becomes the active page of the left pane.
  void cbsearchtypeChange(int index);
  // The check marks of the window's menus from the state each shows (the action set knows where it lives).
  void UpdateMenuChecks() override;

  const QString& LastLink() const { return lastLink_; }
  const QString& LastPutText() const { return lastPutText_; }
  const QString& FindText() const { return findText_; }

  // Shows or hides the left pane; shows or hides the second viewer.
  void toggleshowtree();
  void toggleshowrefer();

  // Writes the active page's contents tree, every node expanded, to file under a header naming the search;
  // nothing when the page has no tree. Throws EEngineError when the file cannot be written.
  void ExportTree(const std::filesystem::path& file);
  // Writes the active page's result grid as it shows it (its header and its visible columns) under a header
  // naming the search; nothing when the page has no grid. Throws EEngineError when the file cannot be
  // written.
  void ExportGrid(const std::filesystem::path& file);
  // The export of the result list: the active page's contents tree (then the tree goes back to its top) or
  // its result grid.
  void ExportResultList(const std::filesystem::path& file);

  // The result grids' text size: with "Small Tree Font" three quarters of the main viewer's font size, else
  // that size; never below 9. The font-size commands apply it too.
  void ApplyGridFontSize();
  // "Small Tree Font": flips it and applies it.
  void mSmallTreeFontClick();
  bool SmallTreeFont() const { return smallTreeFont_; }
  std::int32_t GridFontSize() const { return gridFontSize_; }

  // Find Dictionary (Ctrl+D): the selection of the sender (null: the focused viewer), at most 20
  // characters, looked up in the dictionary under the dictionary tab.
  void FindDictionary(TTextViewer* sender);
  // The text area below the main viewer: the refer tabs, the second viewer and the dictionary.
  TReferArea* referArea() const { return referArea_; }

  // The search panel for the scheme on the 1-based page number, named after the page; a scheme without a
  // spec gets a hidden one.
  TFrmSearch* CreateSearchPanel(TTreeScheme& scheme, QWidget* page, std::int32_t pageNumber);
  // Reports a search of the active panel: the outcome in StatusText, the time it took and the outcome in the
  // caption; the contents tree counts its hits again. resetRows is for the result lists.
  void SearchFinished(bool resetRows) override;
  // Runs a panel's search; a book that cannot be read is reported.
  void RunSearch(const std::function<void()>& run) override;
  // The panel of the active page, or null when it has none.
  TFrmSearch* ActivePanel() const override;
  // The active page's contents tree shows its top level from the start.
  void TreeToRoot();

  // The active left-pane page's contents tree, or null when it has none.
  QTreeView* ActiveTree() const;
  // The active left-pane page's result grid, or null when it has none.
  TResultGrid* ActiveGrid() const;
  TResultLists& ResultLists() { return results_->lists(); }
  TContentsModel* ActiveTreeModel() const override;
  // The per-book settings file, shared by every window on the book; null before OpenBook, after
  // SaveSettings, and when it could not be read.
  TMemIniFile* BookIni() const { return store_ ? store_->ini() : nullptr; }
  QTabWidget* Pages() const { return PageControl; }

  // The main viewer and the second one ("viewer2"), made with the window.
  TTextViewer* Viewer() const { return viewer_; }
  TTextViewer* Viewer2() const { return viewer2_; }
  // Wrapping, paragraph separators, the glyph library and the extension font: both viewers, laid out or
  // painted again.
  void SetWrap(bool on);
  void SetParaSeparator(bool on);
  void SetUseCcg(bool on);
  void SetUseMingLiExt(bool on);
  // The program-wide options the window goes by, and new ones (the viewers open pictures as they say at
  // once).
  const TReaderOptions& Options() const { return options_; }
  void SetOptions(const TReaderOptions& options);
  // The context page's panel, shown or hidden.
  void ShowContextPanel(bool shown);
  bool ContextPanelShown() const;

  // The view settings of section [setting] as the window holds them: as read when the book opened, with
  // what the window changed since. What the widgets keep themselves (the viewers' font and top line, the
  // active page, the marker colours, the match type) is gathered from them only when the settings are saved.
  const TBookViewSettings& viewSettings() const override { return settings_; }

  // While the program itself moves the tree selection the selection handling is skipped.
  bool SyncingTree() const { return syncingTree_; }
  void SetSyncingTree(bool syncing) { syncingTree_ = syncing; }
  // The automatic look-ups of clipboard texts: auto dictionary and auto search.
  bool AutoDict() const { return autoDict_; }
  bool AutoSearch() const { return autoSearch_; }
  // The outcome of the last search of the active panel.
  const QString& StatusText() const { return statusText_; }
  // The reader's notes on the book, shared by every window that shows it (empty lists without a book).
  // The notes the viewers show: another reader's while a view is shown, else the book's.
  TBookNotes& Notes() const { return exchange_->shownNotes(); }
  // Note exchange (app/notes/noteexchanger.h): Export Note, Import Note, View others Note, Revert to my Note.
  void ExportNotes();
  void ImportNotes(bool view);
  void RevertNotes();
  // The book's annotation store, held from OpenBook to SaveSettings; null otherwise.
  const std::shared_ptr<TAnnotationStore>& AnnotationStore() const override { return store_; }
  // Bookmarks, markers, user links, text notes and favourites.
  TAnnotationCommands& Annotations() const override { return notes_->commands(); }
  // The place the main viewer is to show, from the selected tree node: its line and its range.
  std::int32_t FocusedLine() const { return focusedLine_; }
  std::int32_t FocusedStart() const { return focusedStart_; }
  std::int32_t FocusedEnd() const { return focusedEnd_; }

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

  // ---- What the viewers ask of the window ----
  void replacetofind(std::u16string_view text) override;
  void appendtofind(std::u16string_view text) override;
  void contentchange() override;
  void gotreenode(std::int32_t voff) override;
  void autodict(TTextViewer& viewer) override;
  void setviewer2(std::int32_t which) override;
  void createtab(std::u16string_view caption, std::int32_t topline) override;
  void tabchanging() override;
  void togglebookmark(std::int32_t slot) override;
  void editbookmark(std::int32_t slot) override;
  void setstatus(std::u16string_view text) override;
  std::int32_t edituserlink(TNote& note, std::u16string_view label) override;

  void showpicture(std::u16string_view title, const QImage& picture) override;
  void messagebox(std::u16string_view text, std::u16string_view caption) override;
  void warning(std::u16string_view text) override;

  // ---- What the search panels ask of the window (the others are public above) ----
  void UnlockViewer2() override;
  std::int32_t MainAncestor() const override;
  void GoDocNode(std::int32_t ref) override;
  void RefreshMainViewer() override;
  void SetResultCount(const TFrmSearch& panel, std::int32_t count) override;
  void ShowFirstResult(const TFrmSearch& panel) override;
  const TComponentTable* ComponentTable() const override;
  void ShowStatus(const QString& text) override;

 private:
  // The page whose panel it is; -1 for none.
  int panelPage(const TFrmSearch& panel) const;
  // The result list of a grid page: its rows for `count` results, and its first result shown.
  void setGridResultCount(int page, std::int32_t count);
  void showFirstGridResult(int page);

  // ---- What the window's parts ask of it ----
  TTextViewer& mainViewer() const override { return *viewer_; }
  TTextViewer& secondViewer() const override { return *viewer2_; }
  bool navigationBusy() const override { return syncingTree_; }
  void showWordCount(std::int32_t words, std::int32_t from) override;
  void refreshViewers() override;
  QMenu* noselectionpopup() const override { return popupnoselection; }

  // The page's grid, the list it shows by the kind of its scheme, and the context page.
  TResultGrid* CreateGrid(QWidget* page, bool withHeader);
  void createResultGrid(TTreeScheme& scheme, QWidget* page, int index);
  void CreateContextPage();
  void buildLayout();
  void buildMenu();
  void createViewers();
  void applyViewerSettings(const TBookViewSettings& settings);
  void addLookupEntries();
  void loaddbini(const std::filesystem::path& file);
  void loaddbfont(const std::filesystem::path& file);
  // Takes the settings as the window's own and shows them in its widgets.
  void applySettings(const TBookViewSettings& settings);
  // The window's settings with what its widgets hold now.
  TBookViewSettings collectSettings() const;
  void showTree(bool shown);
  void BuildLeftPane();
  void freePages();
  void writeProgramRecord();
  void TreeFocusChanged(const QModelIndex& current);
  void showMessage(const QString& text);
  void buildPopups();
  void buildShortcuts();
  void PageControlChange(int index);
  void runFindBox();
  void readFindHistories();
  void writeFindHistories();
  // Each list panel's match type goes to its section of the book's settings file.
  void writeMatchTypes();
  void goParent(std::int32_t ref);
  void menuparentsClick();
  void selectPage(int step);
  // The main window's clipboard watch follows the automatic look-ups.
  void updateClipboardWatch() const;
  // A link child of a "%" page shows its place in the book that links here in the second viewer; false for
  // other nodes.
  bool showLinkTarget(const TTreeNodeData& node);
  // Enter in the find box and a text handed over for it: the search gets a refer tab of its own.
  void cloneSearch();

  TfrmDesktop* desktop_ = nullptr;
  TReaderOptions options_;
  TProgramSettings* program_ = nullptr;
  TTextViewer* viewer_ = nullptr;
  TTextViewer* viewer2_ = nullptr;
  std::function<void(const QUrl&)> urlopener_;
  std::array<QString, kMaxLookupEntries> lookupUrls_;
  bool closedByUser_ = false;
  bool syncingTree_ = false;
  bool findHistoryChanged_ = false;
  bool autoDict_ = false;
  bool autoSearch_ = false;
  QString statusText_;
  std::int32_t focusedLine_ = 0;
  std::int32_t focusedStart_ = 0;
  std::int32_t focusedEnd_ = 0;
  TBookRef book_;
  std::filesystem::path file_;
  // The book's notes and settings file, shared with the other windows on the book.
  std::shared_ptr<TAnnotationStore> store_;
  TBookViewSettings settings_;
  // The window's parts, which ask the window and its settings: they go before them.
  std::unique_ptr<TBookWindowNotes> notes_;
  std::unique_ptr<TBookWindowResults> results_;
  std::unique_ptr<TBookWindowRefer> refer_;
  std::unique_ptr<TBookWindowNoteExchange> exchange_;
  // The main viewer's formatter: the book's tree definitions and the script conversion; null without a
  // book.
  TTextFormatter* formatter() const;
  std::array<QWidget*, kMaxPages> PageContents{};
  std::array<TFrmSearch*, kMaxPages> PagePanels{};
  std::vector<std::unique_ptr<TContentsModel>> models_;
  // The grids' text size, at least 9.
  std::int32_t gridFontSize_ = 9;
  // "Small Tree Font": the grids' text three quarters of the main viewer's.
  bool smallTreeFont_ = false;
  // The face of the trees and grids (the book's "treefont").
  QString treeFont_;
  bool useCcg_ = false;
  bool useMingLiExt_ = false;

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
  QMenu* PopupSelection = nullptr;
  QMenu* popupnoselection = nullptr;
  QMenu* popupbacklink = nullptr;
  TEditorItem* editorItem_ = nullptr;
  // The context page's panel; gone with the pages.
  QPointer<QWidget> contextPanel_;
  QAction* menuparents = nullptr;
  // The fixed items of popupnoselection; the ancestor items follow them.
  int fixedNoSelectionItems_ = 0;
  QAction* mFindDict = nullptr;
  QAction* menuwordcount = nullptr;
  // The selection popup's look-ups of the current language.
  std::vector<QAction*> lookupItems_;
  QString lastLink_;
  QString lastPutText_;
  QString findText_;
};

}  // namespace sorvane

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

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/common/booksettings.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/notes/annotationcommands.h"
#include "app/notes/noteexchanger.h"
#include "app/refer/referarea.h"
#include "app/search/resultlists.h"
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
                 public TResultListHost,
                 public TNotesHost,
                 private TNoteExchangeHost,
                 private TReferHost,
                 public TBookTitleSource {
  Q_OBJECT

 public:
  // The window's texts come from the language file's section of this name.
  static constexpr const char* kFormName = "frmData";
  static constexpr int kMaxPages = 16;
  static constexpr int kMaxLookupEntries = 10;

  // desktop (may be null) gives the program-wide options and shows the window's messages.
  explicit TfrmData(TfrmDesktop* desktop = nullptr);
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
  TTextViewer* FocusedViewer() const;
  // Rebuilds the ancestor items of a popup menu: one per ancestor of the focused viewer's page, then one
  // that selects the page's tree node.
  void CreateparentMenuitems(QMenu& menu);
  // The popup item that opens the passage's source file in the outside editor (app/bookwindow/editoritem.h).
  TEditorItem* editorItem() const { return editorItem_; }
  void mIkwClick();
  // How a lookup address is opened (the desktop's opener unless replaced).
  std::function<void(const QUrl&)> urlopener;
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
  // The search-type box chose a page: it becomes the active page of the left pane.
  void cbsearchtypeChange(int index);
  // The check marks of the window's menus from the state each shows (the action set knows where it lives).
  void UpdateMenuChecks();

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
  TResultLists& ResultLists() { return *resultLists_; }
  TContentsModel* ActiveTreeModel() const;
  // The per-book settings file, shared by every window on the book; null before OpenBook, after
  // SaveSettings, and when it could not be read.
  TMemIniFile* BookIni() const { return store_ ? store_->ini() : nullptr; }
  QTabWidget* Pages() const { return PageControl; }

  // The main viewer and the second one ("viewer2"), made with the window.
  TTextViewer* Viewer = nullptr;
  TTextViewer* Viewer2 = nullptr;

  // The view settings of section [setting] as the window holds them: as read when the book opened, with
  // what the window changed since. What the widgets keep themselves (the viewers' font and top line, the
  // active page, the marker colours, the match type) is gathered from them only when the settings are saved.
  const TBookViewSettings& viewSettings() const { return settings_; }

  bool ClosedByUser = false;
  // Set while the program itself moves the tree selection: the selection handling is skipped.
  bool SyncingTree = false;
  bool FindHistoryChanged = false;
  bool AutoDict = false;
  bool AutoSearch = false;
  QString StatusText;
  std::array<QString, kMaxLookupEntries> LookupUrls;
  // The reader's notes on the book, shared by every window that shows it (empty lists without a book).
  // The notes the viewers show: another reader's while a view is shown, else the book's.
  TBookNotes& Notes() const { return othersNotes_ ? *othersNotes_ : store_ ? store_->notes() : noNotes_; }
  // Note exchange (app/notes/noteexchanger.h): Export Note, Import Note, View others Note, Revert to my Note.
  void ExportNotes();
  void ImportNotes(bool view);
  void RevertNotes();
  // The book's annotation store, held from OpenBook to SaveSettings; null otherwise.
  TAnnotationStore* AnnotationStore() const { return store_.get(); }
  // Bookmarks, markers, user links, text notes and favourites.
  TAnnotationCommands& Annotations() const { return *annotations_; }
  // The place the main viewer is to show, from the selected tree node: its line and its range.
  std::int32_t FocusedLine = 0;
  std::int32_t FocusedStart = 0;
  std::int32_t FocusedEnd = 0;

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

  // ---- What the annotation commands ask of the window ----
  TSorvaneDB* notesBook() const override { return book_.get(); }
  TTextViewer& mainViewer() const override { return *Viewer; }
  TTextViewer& focusedViewer() const override { return *FocusedViewer(); }
  TAnnotationStore* notesStore() const override { return store_.get(); }
  TBookViewSettings& noteSettings() override { return settings_; }
  TDialogs* notesDialogs() const override;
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

  // ---- What the result grids ask of the window ----
  TSorvaneDB* listBook() const override { return book_.get(); }
  TTextViewer& mainViewer() override { return *Viewer; }
  TTextViewer& secondViewer() override { return *Viewer2; }
  bool navigationBusy() const override { return SyncingTree; }
  bool autoLockRange() const override { return settings_.lockrange; }
  void showRangeCaption(const QString& caption) override;
  void showWordCount(std::int32_t words, std::int32_t from) override;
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
  void AddStyle(std::u16string_view tag, std::u16string_view style);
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
  // The viewers fill and paint their pages again, the second only while it shows this book.
  void refreshViewers();
  void setFindBox(QComboBox* box, const QString& text);
  void runFindBox();
  void readFindHistories();
  void writeFindHistories();
  // Each list panel's match type goes to its section of the book's settings file.
  void writeMatchTypes();
  void goParent(std::int32_t ref);
  void menuparentsClick();
  void selectPage(int step);
  void buildViewItems(QMenu& view);
  // The main window's clipboard watch follows the automatic look-ups.
  void updateClipboardWatch() const;
  // A link child of a "%" page shows its place in the book that links here in the second viewer; false for
  // other nodes.
  bool showLinkTarget(const TTreeNodeData& node);
  // Enter in the find box and a text handed over for it: the search gets a refer tab of its own.
  void cloneSearch();

  // ---- What the refer area asks ----
  TSorvaneDB* referbook() const override { return book_.get(); }
  TTreeScheme* referscheme() const override;
  std::u16string findtext() const override;
  std::int32_t excerptlines() const override { return settings_.excerptline; }
  void searchrerun() override;
  void showinwindow(TSorvaneDB& book, std::int32_t line) override;
  QMenu* noselectionpopup() const override { return popupnoselection; }
  void updatechecks() override { UpdateMenuChecks(); }
  void askclearnotes(std::uint8_t kind) override;

  TfrmDesktop* desktop_ = nullptr;
  TBookRef book_;
  std::filesystem::path file_;
  // The book's notes and settings file, shared with the other windows on the book.
  std::shared_ptr<TAnnotationStore> store_;
  mutable TBookNotes noNotes_;
  // TNoteExchangeHost.
  QWidget* exchangeParent() override { return this; }
  TDialogs& exchangeDialogs() override;
  std::optional<TNoteKinds> chooseNoteKinds(const QString& message) override;
  std::filesystem::path exchangeBookFile() const override;
  TMemIniFile* exchangeBookSettings() override;
  TNoteListSet exchangeLists() override;
  std::int32_t exchangeTopLine() const override;
  bool viewingOthersNotes() const override { return othersNotes_ != nullptr; }
  TNoteListSet showOthersNotes() override;
  void showOwnNotes() override;
  void showExchangedNotes(std::int32_t line) override;
  // Another reader's notes while they are viewed.
  std::unique_ptr<TBookNotes> othersNotes_;
  TAnnotationCommands* annotations_ = nullptr;
  TBookViewSettings settings_;
  // The main viewer's formatter: the book's tree definitions and the script conversion; null without a
  // book.
  TTextFormatter* formatter() const;
  std::array<QWidget*, kMaxPages> PageContents{};
  std::array<TFrmSearch*, kMaxPages> PagePanels{};
  std::vector<std::unique_ptr<TContentsModel>> models_;
  TResultLists* resultLists_ = nullptr;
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
  QAction* menuparents = nullptr;
  // The fixed items of popupnoselection; the ancestor items follow them.
  int fixedNoSelectionItems_ = 0;
  QAction* mFindDict = nullptr;
  QAction* menuwordcount = nullptr;
  QAction* mGoLine = nullptr;
  QAction* mResetTree = nullptr;
  QAction* mShowGlyph = nullptr;
  // The selection popup's look-ups of the current language.
  std::vector<QAction*> lookupItems_;
  QString lastLink_;
  QString lastPutText_;
  QString findText_;
};

}  // namespace sorvane

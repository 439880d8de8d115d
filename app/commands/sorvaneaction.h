#pragma once
// The reader's one action set: every command of the book windows' menus and popups and its key, each run
// on the book window that is active when it fires (the Find Selection command on the viewer there that has
// the focus). One table lists them all: for each the key of its caption in the language file, its keys, the
// menus it sits in (in the table's order, with the separators it asks for), its handler, the rule that
// enables it and, for an item with a check mark, where the state it shows lives. The book window's menus
// and popups hold exactly these items; only the book's and the person's own entries (look-ups, the page's
// ancestors, the word count, the breadcrumb, the favourites) are added by the window. A key is bound once:
// where the book window's own key table has the key, the window's binding runs it and the menu item only
// shows it. Commands that read a number from the item that fired them (font size, excerpt lines, excerpt
// type, conversion, export source) get one item per number.
//
// A check mark is never flipped by its command: after every command, when a book window becomes active and
// when its book's settings are read, each mark is set from its command's state (UpdateChecks). An item
// with an enable rule is enabled by it each time a menu holding it opens.
//
// The export commands go through the export dispatch (app/commands/exportdispatch.h). The help commands open
// a page of the program folder through the desktop's opener.
#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "app/bookwindow/bookwindowhost.h"

class QAction;
class QFont;
class QMenu;
class QMenuBar;
class QUrl;
class QWidget;

namespace sorvane {

class TDialogs;
class TExportDispatch;
class TfrmData;
class TActionHost;
class TProgramSettings;
class TTextViewer;

class TSorvaneAction : public QObject, public TBookWindowActions {
  Q_OBJECT

 public:
  // What fired a command: the number of its menu item, and whether the item is checked now.
  struct TFire {
    int tag = 0;
    bool checked = false;
  };
  // The menus of a book window: those of the bar in the bar's order, then the popups of a selection, of a
  // place without one, and of the refer tabs. A row names the menus it sits in as a set of these.
  enum TMenu : unsigned {
    kView = 1u << 0,
    kNotes = 1u << 1,
    kFavorites = 1u << 2,
    kSearch = 1u << 3,
    kMarks = 1u << 4,
    kEdit = 1u << 5,
    kExport = 1u << 6,
    kHelp = 1u << 7,
    kSelection = 1u << 8,
    kNoSelection = 1u << 9,
    kTabs = 1u << 10,
  };
  using TMenus = unsigned;
  static constexpr TMenus kBarMenus =
      kView | kNotes | kFavorites | kSearch | kMarks | kEdit | kExport | kHelp;
  using THandler = void (TSorvaneAction::*)(const TFire&);
  // The state a command's mark shows in a window: 0 or 1 for an item with a check mark, and for a command
  // with one item per number the number whose item is checked.
  using TState = std::int32_t (TSorvaneAction::*)(TfrmData& window) const;
  // Whether a command can run in the window now, asked as a menu holding its item opens.
  using TEnabled = bool (TSorvaneAction::*)(TfrmData& window) const;
  struct TSpec {
    const char* name;
    // The name of the command's menu item, and the key of its caption in the language file's [frmData],
    // when it is not the command's; numbered items add "_<number>".
    const char* item = nullptr;
    QKeyCombination key{};        // bound by the action set; empty for none
    QKeyCombination windowKey{};  // the book window's key table runs the command; shown in the menu
    TMenus menus = 0;
    THandler run = nullptr;      // null: the item stays disabled
    TState state = nullptr;      // null: the item has no check mark
    TEnabled enabled = nullptr;  // null: enabled whenever it has a handler
    int tag = 0;                 // the number its single item fires with
    TMenus separatorAfter = 0;   // the menus that have a separator after the item
  };
  // Every command, in the order of the menus.
  static std::span<const TSpec> Table();
  static const TSpec* Find(std::string_view name);

  // desktop (may be null in tests) gives the windows and the options; settings the program folder (help
  // files) and the outside exporters. settings outlives the action set.
  TSorvaneAction(TActionHost* desktop, TDialogs& dialogs, const TProgramSettings& settings);
  ~TSorvaneAction() override;

  // Finds the book window a command runs on when no window's menu item or key fired it: the active window
  // when it is a book window, unless a test replaces it.
  void setActiveWindow(std::function<TfrmData*()> activeWindow) { activeWindow_ = std::move(activeWindow); }

  TfrmData* ActiveBookWindow() const;
  TTextViewer* MainViewer() const;
  // The viewer that has the focus in the active book window: the second one when it has it.
  TTextViewer* ActiveViewer() const;

  // Runs the named command as its menu item with that number and check state would, then sets the marks
  // of every book window from their states. Unknown names do nothing.
  void Execute(std::string_view name, TFire fire);
  void Execute(std::string_view name);
  // Every check mark of the window's menus from the state it shows.
  void UpdateChecks(TfrmData& window) const override;
  // The state a command's marks show in the window (its TState); 0 for a command without marks.
  std::int32_t State(const TSpec& spec, TfrmData& window) const;
  // The marks of every book window.
  void UpdateAllChecks() const;
  // The menu bar of a book window: its menus in order, each filled as FillMenu does; the keys the action set
  // binds become actions of the window.
  void FillMenuBar(TfrmData& window, QMenuBar& bar) override;
  // One menu of the window: the items of the table's rows of that menu, in order, with their separators.
  // A command has one item per window (one per number), shared by every menu it sits in.
  void FillMenu(TfrmData& window, TMenu menu, QMenu& into);
  // The window's popups of a selection, of a place without one and of the refer tabs, each as FillMenu fills.
  void FillPopupMenus(TfrmData& window, QMenu& selection, QMenu& noSelection, QMenu& tabs) override;
  // The caption of a menu item from the language file's [frmData]: English under every language, the key
  // itself with no language loaded.
  static QString Caption(const QString& key);
  TExportDispatch& Exporter() { return *export_; }

  // The help page of a book (its identifier) or of the program: "<identifier>_help/index.htm", else
  // "help/index.htm", each in the program folder and then in its parent; empty when none exists. An
  // identifier that is no plain file name is not used.
  static QString HelpFile(const QString& programFolder, const QString& identifier);

 public:
  // The commands of the table, named after their actions (Execute runs them by name).
  void SearchSel(const TFire&);
  void Vertical(const TFire&);
  void PrevOccur(const TFire&);
  void NextOccur(const TFire&);
  void GoLine(const TFire&);
  void ClearMarker(const TFire&);
  void NextBM(const TFire&);
  void PrevBM(const TFire&);
  void Hide0hit(const TFire&);
  void ExcerptMode(const TFire&);
  void Wrap(const TFire&);
  void Seperator(const TFire&);
  void Copy(const TFire&);
  void CopyExcerpt(const TFire&);
  void ShowTree(const TFire&);
  void SearchSelAnd(const TFire&);
  void SearchSelOr(const TFire&);
  void SearchSelAndNot(const TFire&);
  void HotLine(const TFire&);
  void Fontsize(const TFire&);
  void Excerptlines(const TFire&);
  void Bookmark(const TFire&);
  void Clearallbookmarks(const TFire&);
  void ExcerptType(const TFire&);
  void Export(const TFire&);
  void Useccg(const TFire&);
  void Convert(const TFire&);
  void ExternalViewer(const TFire&);
  void NextMarker(const TFire&);
  void PrevMarker(const TFire&);
  void ResetTree(const TFire&);
  void GoTofind(const TFire&);
  void Clearallmarkers(const TFire&);
  void Synonym(const TFire&);
  void SearchSelStar(const TFire&);
  void ExportTree(const TFire&);
  void Autolock(const TFire&);
  void FindDict(const TFire&);
  void TopofFile(const TFire&);
  void Clone(const TFire&);
  void Advance(const TFire&);
  void About(const TFire&);
  void Manual(const TFire&);
  void ShowRefer(const TFire&);
  void AddLink(const TFire&);
  void FindChar(const TFire&);
  void Selectall(const TFire&);
  void AddFavorite(const TFire&);
  void AddNote(const TFire&);
  void DeleteNote(const TFire&);
  void ExportNote(const TFire&);
  void ImportNote(const TFire&);
  void ViewNote(const TFire&);
  void RevertNote(const TFire&);
  void UseMingLiExt(const TFire&);
  // Shows or hides the context page's panel as the item is checked.
  void ContextSearch(const TFire&);
  void CopyRef(const TFire&);
  void Faq(const TFire&);
  void Reload(const TFire&);
  void CustomFont(const TFire&);
  void Autodict(const TFire&);
  void AutoSearch(const TFire&);
  void Autofocus(const TFire&);
  void SmallTreeFont(const TFire&);
  // Shows the main window with the list of books.
  void ListVdb(const TFire&);
  // Closes the window.
  void CloseWindow(const TFire&);
  // The items that were the window's and the annotations' own.
  void ShowGlyph(const TFire&);
  void SelectAllFocused(const TFire&);
  void Marker(const TFire&);
  void CustomMarker(const TFire&);
  void SetNoteColor(const TFire&);
  void SetNoteBGColor(const TFire&);
  void SetDefNoteColor(const TFire&);
  void SetDefNoteBGColor(const TFire&);
  void SetDefBmColor(const TFire&);
  void OrganizeFavorite(const TFire&);
  void OutsideEditor(const TFire&);
  void CloneTab(const TFire&);
  void CloseTab(const TFire&);
  void CloseRightTab(const TFire&);

  // ---- Where the marks read their states ----
  std::int32_t isVertical(TfrmData& window) const;
  std::int32_t hidesNoHit(TfrmData& window) const;
  std::int32_t inExcerptMode(TfrmData& window) const;
  std::int32_t wraps(TfrmData& window) const;
  std::int32_t separatesParagraphs(TfrmData& window) const;
  std::int32_t showsTree(TfrmData& window) const;
  std::int32_t showsLineNumbers(TfrmData& window) const;
  std::int32_t fontSize(TfrmData& window) const;
  std::int32_t excerptLines(TfrmData& window) const;
  std::int32_t excerptType(TfrmData& window) const;
  std::int32_t usesCcg(TfrmData& window) const;
  std::int32_t conversion(TfrmData& window) const;
  std::int32_t externalViewer(TfrmData& window) const;
  std::int32_t synonyms(TfrmData& window) const;
  std::int32_t locksRange(TfrmData& window) const;
  std::int32_t advanced(TfrmData& window) const;
  std::int32_t showsRefer(TfrmData& window) const;
  std::int32_t usesMingLiExt(TfrmData& window) const;
  std::int32_t showsContextPanel(TfrmData& window) const;
  std::int32_t looksUpDictionary(TfrmData& window) const;
  std::int32_t searchesClipboard(TfrmData& window) const;
  std::int32_t focusesOnHover(TfrmData& window) const;
  std::int32_t smallTreeFont(TfrmData& window) const;

  // ---- When the items are enabled ----
  bool markerFree(TfrmData& window) const;
  bool noteOnLine(TfrmData& window) const;
  bool canAddNote(TfrmData& window) const;
  bool hasFavorites(TfrmData& window) const;
  bool tabClosable(TfrmData& window) const;
  bool tabClonable(TfrmData& window) const;

 private:
  std::function<TfrmData*()> activeWindow_;
  // The font chooser of Custom Font.
  std::function<std::optional<QFont>(QWidget* parent)> chooseFont_;
  // Opens a help page.
  std::function<void(const QUrl&)> openUrl_;
  // The window whose item is running its command; null outside a command fired from a window.
  QPointer<TfrmData> firing_;

  void selectionToFind(TTextViewer* viewer, std::u16string_view op);
  // Moves the main viewer to the next (or previous) line with a bookmark, or with a marker.
  void goAnnotated(bool markers, bool forward);
  void loadFont(std::int32_t size, std::u16string_view face);
  void openHelp(const QString& file);
  // The window's item of a row (of one of its numbers), made on first use.
  QAction& itemOf(TfrmData& window, std::size_t row, int tag, bool numbered);
  void updateEnabled(TfrmData& window, const QMenu& menu) const;

  TActionHost* desktop_;
  TDialogs& dialogs_;
  const TProgramSettings& settings_;
  std::unique_ptr<TExportDispatch> export_;
};

// The line after (forward) or before `current` among the sorted annotated lines; -1 when there is none.
std::int32_t NextAnnotatedLine(std::span<const std::int32_t> lines, std::int32_t current, bool forward);

}  // namespace sorvane

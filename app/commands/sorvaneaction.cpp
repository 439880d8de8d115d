/*
 * Builds the items of each book window's menu bar and popups from one table of commands, and runs
 * each command against the window that owns the item. Each row names a command, the menus it
 * appears in, a key, a handler, and optionally a state reader, an enabled test and a fixed tag.
 * FillMenuBar and FillPopupMenus walk the table; itemOf makes or reuses one QAction per row and
 * number. A triggered item sets firing_ so that ActiveBookWindow resolves to the item's own window
 * while its handler runs. Every Execute that reaches a handler ends by refreshing the check marks
 * of all windows from the state readers, and enabled tests run each time a menu is about to show.
 */
#include "app/commands/sorvaneaction.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <array>
#include <vector>

#include "app/bookwindow/bookwindow.h"
#include "app/commands/actionhost.h"
#include "app/commands/exportdispatch.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/aboutwindow.h"
#include "app/notes/annotationcommands.h"
#include "app/refer/referarea.h"
#include "app/search/resultgrid.h"
#include "app/search/searchpanel.h"
#include "engine/annotationstore.h"
#include "engine/bookref.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/settings.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "render/ccgdll.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/clipboard.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

using A = TSorvaneAction;

// The rows in the order of the menus. Where the book window's key table has a command's key, the window's
// binding runs the command and the action set binds nothing.
const A::TSpec kTable[] = {
    // View
    {.name = "mFindDict",
     .windowKey = Qt::CTRL | Qt::Key_D,
     .menus = A::kView,
     .run = &A::FindDict,
     .separatorAfter = A::kView},
    {.name = "mGoLine", .windowKey = Qt::CTRL | Qt::Key_G, .menus = A::kView, .run = &A::GoLine},
    {.name = "mResetTree", .menus = A::kView, .run = &A::ResetTree},
    {.name = "mShowGlyph", .menus = A::kView, .run = &A::ShowGlyph, .separatorAfter = A::kView},
    {.name = "mVertical", .menus = A::kView, .run = &A::Vertical, .state = &A::isVertical},
    {.name = "mHide0hit",
     .item = "mHidenohit",
     .menus = A::kView,
     .run = &A::Hide0hit,
     .state = &A::hidesNoHit},
    {.name = "mExcerptMode1", .menus = A::kView, .run = &A::ExcerptMode, .state = &A::inExcerptMode},
    {.name = "mWrap1", .menus = A::kView, .run = &A::Wrap, .state = &A::wraps},
    {.name = "wSeperator1", .menus = A::kView, .run = &A::Seperator, .state = &A::separatesParagraphs},
    {.name = "mShowTree1",
     .item = "mShowTree",
     .windowKey = Qt::CTRL | Qt::Key_T,
     .menus = A::kView,
     .run = &A::ShowTree,
     .state = &A::showsTree},
    {.name = "mghotline", .key = Qt::CTRL | Qt::Key_L, .menus = A::kView, .run = &A::HotLine},
    // The viewers have no line numbers to show.
    {.name = "mshowlineno1", .menus = A::kView, .state = &A::showsLineNumbers},
    {.name = "mFontsize1", .menus = A::kView, .run = &A::Fontsize, .state = &A::fontSize},
    {.name = "mExcerptlines1", .menus = A::kView, .run = &A::Excerptlines, .state = &A::excerptLines},
    {.name = "mExcerptType1", .menus = A::kView, .run = &A::ExcerptType, .state = &A::excerptType},
    {.name = "mUseccg1", .menus = A::kView, .run = &A::Useccg, .state = &A::usesCcg},
    {.name = "mConvert", .menus = A::kView, .run = &A::Convert, .state = &A::conversion},
    {.name = "mExternalViewer", .menus = A::kView, .run = &A::ExternalViewer, .state = &A::externalViewer},
    {.name = "mClearVisited", .menus = A::kView},
    {.name = "mAutolock", .menus = A::kView, .run = &A::Autolock, .state = &A::locksRange},
    {.name = "mTopofFile", .key = Qt::CTRL | Qt::Key_H, .menus = A::kView, .run = &A::TopofFile},
    {.name = "mClone", .menus = A::kView, .run = &A::Clone},
    {.name = "mShowRefer",
     .windowKey = Qt::CTRL | Qt::Key_R,
     .menus = A::kView,
     .run = &A::ShowRefer,
     .state = &A::showsRefer},
    {.name = "musemingliext", .menus = A::kView, .run = &A::UseMingLiExt, .state = &A::usesMingLiExt},
    {.name = "mReload", .menus = A::kView, .run = &A::Reload},
    {.name = "mcustomfont", .menus = A::kView, .run = &A::CustomFont},
    {.name = "mAutodict", .menus = A::kView, .run = &A::Autodict, .state = &A::looksUpDictionary},
    {.name = "mAutoSearch", .menus = A::kView, .run = &A::AutoSearch, .state = &A::searchesClipboard},
    {.name = "mAutofocus", .menus = A::kView, .run = &A::Autofocus, .state = &A::focusesOnHover},
    {.name = "mSmallTreeFont", .menus = A::kView, .run = &A::SmallTreeFont, .state = &A::smallTreeFont},
    // The window's key table shows the main window with Ctrl+O, the key the main window's Open has.
    {.name = "mListVdb", .windowKey = Qt::CTRL | Qt::Key_O, .menus = A::kView, .run = &A::ListVdb},
    {.name = "mCloseWindow", .menus = A::kView, .run = &A::CloseWindow},
    // Search
    {.name = "mSearchSel", .menus = A::kSearch, .run = &A::SearchSel},
    {.name = "mPrevOccur", .key = Qt::CTRL | Qt::Key_F3, .menus = A::kSearch, .run = &A::PrevOccur},
    {.name = "mNextOccur",
     .windowKey = QKeyCombination(Qt::Key_F3),
     .menus = A::kSearch,
     .run = &A::NextOccur},
    {.name = "mSearchSelAnd", .menus = A::kSearch, .run = &A::SearchSelAnd},
    {.name = "mSearchSelOR", .menus = A::kSearch, .run = &A::SearchSelOr},
    {.name = "mSearchSelANDNOT", .menus = A::kSearch, .run = &A::SearchSelAndNot},
    {.name = "mGoTofind", .windowKey = Qt::CTRL | Qt::Key_F, .menus = A::kSearch, .run = &A::GoTofind},
    {.name = "mSynonym", .menus = A::kSearch, .run = &A::Synonym, .state = &A::synonyms},
    {.name = "mSearchSelStar", .menus = A::kSearch, .run = &A::SearchSelStar},
    {.name = "mAdvance", .menus = A::kSearch, .run = &A::Advance, .state = &A::advanced},
    {.name = "mFindChar",
     .windowKey = QKeyCombination(Qt::Key_F12),
     .menus = A::kSearch,
     .run = &A::FindChar},
    {.name = "mContextSearch", .menus = A::kSearch, .run = &A::ContextSearch, .state = &A::showsContextPanel},
    // Marks
    {.name = "mClearMarker", .menus = A::kMarks, .run = &A::ClearMarker},
    {.name = "mNextBM", .menus = A::kMarks, .run = &A::NextBM},
    {.name = "mPrevBM", .key = Qt::SHIFT | Qt::Key_F6, .menus = A::kMarks, .run = &A::PrevBM},
    {.name = "mBookmark", .windowKey = QKeyCombination(Qt::Key_F5), .menus = A::kMarks, .run = &A::Bookmark},
    {.name = "mClearallbookmarks",
     .key = Qt::CTRL | Qt::Key_F5,
     .menus = A::kMarks,
     .run = &A::Clearallbookmarks},
    {.name = "mNextMarker", .key = QKeyCombination(Qt::Key_F7), .menus = A::kMarks, .run = &A::NextMarker},
    {.name = "mPrevMarker", .key = Qt::SHIFT | Qt::Key_F7, .menus = A::kMarks, .run = &A::PrevMarker},
    // Edit, and the popup of a selection
    {.name = "mCopy", .windowKey = Qt::CTRL | Qt::Key_C, .menus = A::kEdit | A::kSelection, .run = &A::Copy},
    {.name = "mCopyExcerpt",
     .windowKey = Qt::CTRL | Qt::Key_X,
     .menus = A::kEdit | A::kSelection,
     .run = &A::CopyExcerpt},
    {.name = "mselectall", .menus = A::kEdit, .run = &A::Selectall},
    {.name = "mCopyRef", .menus = A::kEdit, .run = &A::CopyRef},
    {.name = "mSelectAll", .menus = A::kSelection, .run = &A::SelectAllFocused},
    {.name = "mGlyphInfo", .menus = A::kSelection, .run = &A::ShowGlyph},
    // Notes, and the popups of a place without a selection and of a selection
    {.name = "mSelectAll2", .menus = A::kNoSelection, .run = &A::SelectAllFocused},
    {.name = "mAddNote",
     .windowKey = Qt::CTRL | Qt::Key_N,
     .menus = A::kNotes | A::kNoSelection,
     .run = &A::AddNote,
     .enabled = &A::canAddNote},
    {.name = "mDeleteNote",
     .menus = A::kNotes | A::kNoSelection,
     .run = &A::DeleteNote,
     .enabled = &A::noteOnLine},
    {.name = "mSetNoteColor",
     .menus = A::kNotes | A::kNoSelection,
     .run = &A::SetNoteColor,
     .enabled = &A::noteOnLine},
    {.name = "mSetNoteBGColor",
     .menus = A::kNotes | A::kNoSelection,
     .run = &A::SetNoteBGColor,
     .enabled = &A::noteOnLine,
     .separatorAfter = A::kNotes},
    {.name = "mMarker1", .menus = A::kNotes | A::kSelection, .run = &A::Marker, .enabled = &A::markerFree},
    {.name = "mMarker2",
     .menus = A::kNotes | A::kSelection,
     .run = &A::Marker,
     .enabled = &A::markerFree,
     .tag = 1},
    {.name = "mMarker3",
     .menus = A::kNotes | A::kSelection,
     .run = &A::Marker,
     .enabled = &A::markerFree,
     .tag = 2},
    {.name = "mMarker4",
     .menus = A::kNotes | A::kSelection,
     .run = &A::Marker,
     .enabled = &A::markerFree,
     .tag = 3},
    {.name = "mcustommarker",
     .menus = A::kNotes | A::kSelection,
     .run = &A::CustomMarker,
     .enabled = &A::markerFree},
    {.name = "mcustommarker1",
     .menus = A::kNotes | A::kSelection,
     .run = &A::CustomMarker,
     .enabled = &A::markerFree,
     .tag = 1},
    {.name = "mcustommarker2",
     .menus = A::kNotes | A::kSelection,
     .run = &A::CustomMarker,
     .enabled = &A::markerFree,
     .tag = 2},
    {.name = "mcustommarker3",
     .menus = A::kNotes | A::kSelection,
     .run = &A::CustomMarker,
     .enabled = &A::markerFree,
     .tag = 3},
    {.name = "mclearallmarkers", .menus = A::kNotes, .run = &A::Clearallmarkers},
    {.name = "mAddLink",
     .windowKey = Qt::CTRL | Qt::Key_K,
     .menus = A::kNotes | A::kSelection,
     .run = &A::AddLink,
     .separatorAfter = A::kNotes | A::kSelection},
    {.name = "mSetDefNoteColor", .menus = A::kNotes, .run = &A::SetDefNoteColor},
    {.name = "mSetDefNoteBGColor", .menus = A::kNotes, .run = &A::SetDefNoteBGColor},
    {.name = "mSetDefBmColor", .menus = A::kNotes, .run = &A::SetDefBmColor},
    // Shown only where the page has a source file and an editor is set (app/bookwindow/editoritem.h).
    {.name = "mIkw", .menus = A::kNoSelection, .run = &A::OutsideEditor},
    {.name = "mExportNote", .menus = A::kNotes | A::kNoSelection, .run = &A::ExportNote},
    {.name = "mImportNote", .menus = A::kNotes | A::kNoSelection, .run = &A::ImportNote},
    {.name = "mViewNote", .menus = A::kNotes | A::kNoSelection, .run = &A::ViewNote},
    {.name = "mRevertNote",
     .menus = A::kNotes | A::kNoSelection,
     .run = &A::RevertNote,
     .separatorAfter = A::kNoSelection},
    // Favorites (the favourites themselves follow)
    {.name = "mAddFavorite", .menus = A::kFavorites, .run = &A::AddFavorite},
    {.name = "mOrganizeFavorite",
     .menus = A::kFavorites,
     .run = &A::OrganizeFavorite,
     .enabled = &A::hasFavorites,
     .separatorAfter = A::kFavorites},
    // Export
    {.name = "mExport1", .menus = A::kExport, .run = &A::Export},
    {.name = "mExportTree", .menus = A::kExport, .run = &A::ExportTree},
    // Help
    {.name = "mAbout", .menus = A::kHelp, .run = &A::About},
    {.name = "mManual", .menus = A::kHelp, .run = &A::Manual},
    {.name = "mFaq", .menus = A::kHelp, .run = &A::Faq},
    // The popup of a refer tab
    {.name = "mCloneTab", .menus = A::kTabs, .run = &A::CloneTab, .enabled = &A::tabClonable},
    {.name = "mCloseTab", .menus = A::kTabs, .run = &A::CloseTab, .enabled = &A::tabClosable},
    {.name = "mCloseRightTab", .menus = A::kTabs, .run = &A::CloseRightTab, .enabled = &A::tabClosable},
};

// The numbers of the commands that take their number from the item. A number item's caption is the
// number; the others' are the language file's "<name>_<number>" (the export's first, "<name>").
struct TNumbers {
  // The item numbers of the command in menu order; each becomes an item's tag and its data.
  std::span<const int> tags;
  bool shownAsNumbers = false;
};
// Point sizes offered by mFontsize1; an item's number goes straight to loadFont.
constexpr int kFontSizes[] = {9, 10, 11, 12, 14, 16, 18, 20, 24};
constexpr int kExcerptLines[] = {0, 1, 2, 3, 5};
constexpr int kExcerptTypes[] = {0, 1, 2, 3, 4, 5};
constexpr int kConversions[] = {0, 1, 2};
// The export's two items: 1 falls to the main viewer, since Export treats any source other than
// the named constants so, and kSecondViewer reads the second viewer.
constexpr int kExportSources[] = {1, TExportDispatch::kSecondViewer};

// Matched by the row's name, not its item name; a name not listed gives no numbers, so its command
// gets one item carrying the row's fixed tag.
TNumbers numbersOf(std::string_view name) {
  if (name == "mFontsize1") return {kFontSizes, true};
  if (name == "mExcerptlines1") return {kExcerptLines, true};
  if (name == "mExcerptType1") return {kExcerptTypes};
  if (name == "mConvert") return {kConversions};
  // The export's numbers are not shown as numbers, and FillMenu puts their items straight into the
  // menu rather than into a submenu.
  if (name == "mExport1") return {kExportSources};
  return {};
}

// The menus of the bar in order, each with its name (the key of its caption).
struct TBarMenu {
  A::TMenu menu;
  const char* name;
};
// The bar's own order, not the table's; rows whose menus match none of these appear only in
// popups.
constexpr TBarMenu kBar[] = {{A::kView, "mView"},     {A::kNotes, "mNotes"}, {A::kFavorites, "mFavorites"},
                             {A::kSearch, "mSearch"}, {A::kMarks, "mMarks"}, {A::kEdit, "mEdit"},
                             {A::kExport, "mExport"}, {A::kHelp, "mHelp"}};

// Which row of the table an item of a book window's menus stands for.
constexpr const char* kCommandProperty = "sorvaneCommand";

// The item name, where a row has one, replaces the row's name as caption key and object name; e.g.
// mHide0hit is shown under mHidenohit.
QString itemName(const A::TSpec& spec) {
  return QString::fromLatin1(spec.item ? spec.item : spec.name);
}

// A default key combination is Qt::Key_unknown.
bool hasKey(QKeyCombination key) {
  // Both the unknown key and key 0 count as no key, so a row that sets neither key nor windowKey
  // binds nothing.
  return key.key() != Qt::Key_unknown && key.key() != Qt::Key(0);
}

// Only a bare name may become part of a help path: empty text, a slash, a backslash, a colon or
// ".." rule it out.
bool plainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') &&
         !name.contains(QStringLiteral(".."));
}

// The main and the second viewer, the second only while it shows a book.
std::vector<TTextViewer*> bothViewers(TfrmData& window) {
  // The main viewer is always first, even without a formatter; loadFont, the one caller, runs only
  // after MainViewer has been found non-null.
  std::vector<TTextViewer*> viewers{window.Viewer()};
  if (window.Viewer2()->formatter()) viewers.push_back(window.Viewer2());
  return viewers;
}

}  // namespace

std::span<const TSorvaneAction::TSpec> TSorvaneAction::Table() {
  return kTable;
}

// Linear search by row name, not item name; the first row with that name is returned.
const TSorvaneAction::TSpec* TSorvaneAction::Find(std::string_view name) {
  for (const TSpec& spec : kTable)
    if (name == spec.name) return &spec;
  return nullptr;
}

// Picks the nearest line strictly after current when forward, strictly before when not, and -1
// when there is none; e.g. lines {4, 9, 12} with current 9 give 12 forward and 4 back, and 9
// itself is skipped.
std::int32_t NextAnnotatedLine(std::span<const std::int32_t> lines, std::int32_t current, bool forward) {
  std::int32_t best = -1;
  for (const std::int32_t line : lines) {
    if (forward && line > current && (best < 0 || line < best)) best = line;
    if (!forward && line < current && line > best) best = line;
  }
  return best;
}

TSorvaneAction::TSorvaneAction(TActionHost* desktop, TDialogs& dialogs, const TProgramSettings& settings)
    : desktop_(desktop),
      dialogs_(dialogs),
      settings_(settings),
      export_(std::make_unique<TExportDispatch>(dialogs, settings)) {
  // qobject_cast gives null when the active window is not a book window, and ActiveBookWindow then
  // gives null too.
  activeWindow_ = [] { return qobject_cast<TfrmData*>(QApplication::activeWindow()); };
  chooseFont_ = [](QWidget* parent) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, parent);
    // A cancelled dialog gives no font, and CustomFont then does nothing.
    return ok ? std::optional<QFont>(font) : std::nullopt;
  };
  openUrl_ = TTextViewer::safeopen;
}

TSorvaneAction::~TSorvaneAction() = default;

TfrmData* TSorvaneAction::ActiveBookWindow() const {
  // While an item fires, its own window wins over whichever window is active; in both cases a
  // window without a book gives null, so handlers that start here only ever see a window with a
  // book.
  TfrmData* window = firing_ ? firing_.data() : activeWindow_ ? activeWindow_() : nullptr;
  return window && window->HasBook() ? window : nullptr;
}

TTextViewer* TSorvaneAction::MainViewer() const {
  TfrmData* window = ActiveBookWindow();
  // Also null while the main viewer has no formatter; the handlers take that as nothing to act on.
  return window && window->Viewer()->formatter() ? window->Viewer() : nullptr;
}

TTextViewer* TSorvaneAction::ActiveViewer() const {
  TfrmData* window = ActiveBookWindow();
  if (!window || !MainViewer()) return nullptr;
  // The focused viewer is used only while it shows a book; otherwise the main viewer stands in.
  TTextViewer* viewer = window->Viewers().FocusedViewer();
  return viewer->formatter() ? viewer : window->Viewer();
}

void TSorvaneAction::Execute(std::string_view name, TFire fire) {
  const TSpec* spec = Find(name);
  // Unknown names and rows without a handler (mshowlineno1, mClearVisited) return here, before the
  // marks are refreshed.
  if (!spec || !spec->run) return;
  // The marks show what the command left, also when it failed half-way.
  struct TRefresh {
    const TSorvaneAction& actions;
    ~TRefresh() { actions.UpdateAllChecks(); }
  } refresh{*this};
  (this->*spec->run)(fire);
}

void TSorvaneAction::Execute(std::string_view name) {
  Execute(name, TFire{});
}

QString TSorvaneAction::Caption(const QString& key) {
  const std::u16string name = key.toStdU16String();
  // Looked up in the language file under frmData, with the key itself passed as the default text.
  return QString::fromStdU16String(Translate(u"frmData", name, name));
}

QAction& TSorvaneAction::itemOf(TfrmData& window, std::size_t row, int tag, bool numbered) {
  const TSpec& spec = kTable[row];
  // Only a numbered item carries its number: the window's own entries beside them carry their data.
  const QVariant data = numbersOf(spec.name).tags.empty() ? QVariant() : QVariant(tag);
  // An item already made for this row and number is returned, so the bar and the popups share one
  // QAction, and with it one checked state; e.g. mCopy appears in Edit and in the selection popup
  // as the same item.
  for (QAction* made : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (made->property(kCommandProperty) == QVariant(int(row)) && made->data() == data) return *made;
  // The items of one command are told apart by their number, also in the language files.
  const QString name = numbered ? itemName(spec) + QChar(u'_') + QString::number(tag) : itemName(spec);
  auto* item =
      new QAction(numbersOf(spec.name).shownAsNumbers ? QString::number(tag) : Caption(name), &window);
  item->setObjectName(name);
  item->setData(data);
  item->setProperty(kCommandProperty, int(row));
  // Checkable only with a state reader; a row without a handler starts disabled, and updateEnabled
  // never enables it, since it also needs run.
  item->setCheckable(spec.state != nullptr);
  item->setEnabled(spec.run != nullptr);
  // A row's own key is bound for the whole window by adding the item to it; such a row does not
  // also show its windowKey.
  if (hasKey(spec.key)) {
    item->setShortcut(QKeySequence(spec.key));
    item->setShortcutContext(Qt::WindowShortcut);
    window.addAction(item);
  } else if (hasKey(spec.windowKey)) {
    // The menu shows the key of the window's own table; the item binds it only while the menu has the focus.
    item->setShortcut(QKeySequence(spec.windowKey));
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  const std::string_view command = spec.name;
  // command views the table's static name, so capturing it by value stays valid as long as the
  // item lives.
  connect(item, &QAction::triggered, &window, [this, &window, item, command, tag] {
    // The item's own window is the target: the active window may be another one, or none at all while a
    // menu of this one is open.
    const QPointer<TfrmData> previous = firing_;
    // firing_ is a QPointer and is put back afterwards, so it is set only for this call, and it
    // reads null if the window is destroyed during the command; ActiveBookWindow then falls back
    // to the active window.
    firing_ = &window;
    // Execute receives the item's number and the checked state Qt has already toggled.
    Guarded(&window, [&] { Execute(command, {tag, item->isChecked()}); });
    firing_ = previous;
  });
  return *item;
}

void TSorvaneAction::FillMenu(TfrmData& window, TMenu menu, QMenu& into) {
  for (std::size_t row = 0; row < std::size(kTable); ++row) {
    const TSpec& spec = kTable[row];
    if (!(spec.menus & menu)) continue;
    const std::span<const int> tags = numbersOf(spec.name).tags;
    if (tags.empty()) {
      // A row without numbers gets one item carrying the row's fixed tag; the marker rows share
      // one handler this way, with tags 0 to 3.
      into.addAction(&itemOf(window, row, spec.tag, false));
    } else if (std::string_view(spec.name) == "mExport1") {
      for (const int tag : tags) into.addAction(&itemOf(window, row, tag, tag != tags.front()));
    } else {
      QMenu* sub = into.addMenu(Caption(itemName(spec)));
      sub->menuAction()->setObjectName(itemName(spec));
      // The group, owned by the submenu, lets one numbered item be checked at a time, matching
      // UpdateChecks, which checks only the item whose number equals the state.
      auto* group = new QActionGroup(sub);
      for (const int tag : tags) {
        QAction& item = itemOf(window, row, tag, true);
        sub->addAction(&item);
        group->addAction(&item);
      }
    }
    // separatorAfter is a set of menus, so a row can end a section in one menu and not in another.
    if (spec.separatorAfter & menu) into.addSeparator();
  }
  // Enabled tests are run against this window each time the menu is about to show.
  connect(&into, &QMenu::aboutToShow, &window,
          [this, &window, &into] { Guarded(&window, [&] { updateEnabled(window, into); }); });
}

void TSorvaneAction::FillMenuBar(TfrmData& window, QMenuBar& bar) {
  for (const TBarMenu& entry : kBar) {
    const QString name = QString::fromLatin1(entry.name);
    // The bar menu's object name is its caption key, as with the items.
    QMenu* menu = bar.addMenu(Caption(name));
    menu->menuAction()->setObjectName(name);
    FillMenu(window, entry.menu, *menu);
  }
}

void TSorvaneAction::FillPopupMenus(TfrmData& window, QMenu& selection, QMenu& noSelection, QMenu& tabs) {
  FillMenu(window, kSelection, selection);
  FillMenu(window, kNoSelection, noSelection);
  FillMenu(window, kTabs, tabs);
}

void TSorvaneAction::updateEnabled(TfrmData& window, const QMenu& menu) const {
  for (QAction* item : menu.actions()) {
    const QVariant row = item->property(kCommandProperty);
    if (!row.isValid()) continue;
    const TSpec& spec = kTable[row.toInt()];
    // Only rows with an enabled test change here, and a row without a handler stays disabled
    // whatever its test says.
    if (spec.enabled) item->setEnabled(spec.run && (this->*spec.enabled)(window));
  }
}

std::int32_t TSorvaneAction::State(const TSpec& spec, TfrmData& window) const {
  // 0 for a row without a state reader or a window without a book, so the readers below may assume
  // a book.
  return spec.state && window.HasBook() ? (this->*spec.state)(window) : 0;
}

void TSorvaneAction::UpdateChecks(TfrmData& window) const {
  // Without a book there is no state to show; the marks wait for the book's settings.
  if (!window.HasBook()) return;
  for (QAction* item : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    const QVariant row = item->property(kCommandProperty);
    if (!row.isValid() || !item->isCheckable()) continue;
    const TSpec& spec = kTable[row.toInt()];
    if (!spec.state) continue;
    const std::int32_t state = State(spec, window);
    // A single item is checked for any nonzero state; a numbered item only where its number equals
    // the state, e.g. fontSize 12 checks the item of 12 and clears the rest.
    item->setChecked(numbersOf(spec.name).tags.empty() ? state != 0 : item->data().toInt() == state);
  }
}

void TSorvaneAction::UpdateAllChecks() const {
  // Some states are the program's (synonyms, the outside image viewer): every window shows them.
  if (desktop_) {
    // The listed windows first, then the active book window, which is also refreshed when there is
    // no desktop.
    for (TfrmData* window : desktop_->BookWindows()) UpdateChecks(*window);
  }
  if (TfrmData* window = ActiveBookWindow()) UpdateChecks(*window);
}

// ---- Where the marks read their states ----

std::int32_t TSorvaneAction::isVertical(TfrmData& window) const {
  return window.Viewer()->isVertical();
}
std::int32_t TSorvaneAction::hidesNoHit(TfrmData& window) const {
  return window.viewSettings().hidenohit;
}
std::int32_t TSorvaneAction::inExcerptMode(TfrmData& window) const {
  return window.Viewer()->formatter()->ExcerptMode();
}
std::int32_t TSorvaneAction::wraps(TfrmData& window) const {
  return window.Viewer()->wraps();
}
std::int32_t TSorvaneAction::separatesParagraphs(TfrmData& window) const {
  return window.Viewer()->separatesParagraphs();
}
std::int32_t TSorvaneAction::showsTree(TfrmData& window) const {
  return window.viewSettings().showtree;
}
std::int32_t TSorvaneAction::showsLineNumbers(TfrmData&) const {
  // Always 0, so the item is never checked; the row has no handler and stays disabled.
  return 0;
}
std::int32_t TSorvaneAction::fontSize(TfrmData& window) const {
  return window.Viewer()->basefontsize();
}
std::int32_t TSorvaneAction::excerptLines(TfrmData& window) const {
  return window.viewSettings().excerptline;
}
std::int32_t TSorvaneAction::excerptType(TfrmData& window) const {
  return window.Viewer()->formatter()->FilterMode();
}
std::int32_t TSorvaneAction::usesCcg(TfrmData& window) const {
  return window.Viewer()->usesCcg();
}
std::int32_t TSorvaneAction::conversion(TfrmData& window) const {
  return window.Viewer()->formatter()->convmode();
}
std::int32_t TSorvaneAction::externalViewer(TfrmData& window) const {
  // The program-wide options are read through the window here; changing them goes through the
  // desktop in toggleOption.
  return window.Options().externalImageViewer;
}
std::int32_t TSorvaneAction::synonyms(TfrmData& window) const {
  return window.Options().synonyms;
}
std::int32_t TSorvaneAction::locksRange(TfrmData& window) const {
  return window.viewSettings().lockrange;
}
std::int32_t TSorvaneAction::advanced(TfrmData& window) const {
  return window.Options().advanceMode;
}
std::int32_t TSorvaneAction::showsRefer(TfrmData& window) const {
  return window.referArea()->referShown();
}
std::int32_t TSorvaneAction::usesMingLiExt(TfrmData& window) const {
  return window.Viewer()->usesMingLiExt();
}
std::int32_t TSorvaneAction::showsContextPanel(TfrmData& window) const {
  return window.Search().ContextPanelShown();
}
std::int32_t TSorvaneAction::looksUpDictionary(TfrmData& window) const {
  return window.AutoDict();
}
std::int32_t TSorvaneAction::searchesClipboard(TfrmData& window) const {
  return window.AutoSearch();
}
std::int32_t TSorvaneAction::focusesOnHover(TfrmData& window) const {
  return window.viewSettings().autofocus;
}
std::int32_t TSorvaneAction::smallTreeFont(TfrmData& window) const {
  return window.Search().SmallTreeFont();
}

// ---- Handlers ----

void TSorvaneAction::selectionToFind(TTextViewer* viewer, std::u16string_view op) {
  // op is the operator added with the selection; the commands below pass "", "+", ",", "-" or "*".
  if (viewer) viewer->selectiontofind(op);
}

void TSorvaneAction::SearchSel(const TFire&) {
  selectionToFind(ActiveViewer(), u"");
}
void TSorvaneAction::SearchSelAnd(const TFire&) {
  selectionToFind(ActiveViewer(), u"+");
}
// The plain and AND searches use the focused viewer; OR, AND NOT and star use only the main
// viewer.
void TSorvaneAction::SearchSelOr(const TFire&) {
  selectionToFind(MainViewer(), u",");
}
void TSorvaneAction::SearchSelAndNot(const TFire&) {
  selectionToFind(MainViewer(), u"-");
}
void TSorvaneAction::SearchSelStar(const TFire&) {
  selectionToFind(MainViewer(), u"*");
}

void TSorvaneAction::Vertical(const TFire&) {
  TTextViewer* main = MainViewer();
  if (!main) return;
  // Only the main viewer flips; its paragraphs are laid out again before the repaint.
  main->setVertical(!main->isVertical());
  main->parainvalidate();
  main->forcerepaint();
}

void TSorvaneAction::PrevOccur(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->prevoccur();
}

void TSorvaneAction::NextOccur(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->nextoccur();
}

void TSorvaneAction::GoLine(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ShowGotoLine();
}

void TSorvaneAction::ClearMarker(const TFire&) {
  TTextViewer* main = MainViewer();
  // Without a selection, its start below 0, nothing is cleared.
  if (!main || main->selectionstart() < 0) return;
  TNotes& markers = ActiveBookWindow()->Notes().Markers;
  // Walking back from the end keeps Delete from shifting the indexes still to visit; markers
  // inside the selection, both ends included, are removed.
  for (std::int32_t i = markers.getcount() - 1; i >= 0; --i) {
    const std::int32_t at = markers.get(i);
    if (at >= main->selectionstart() && at <= main->selectionend()) markers.Delete(i);
  }
  main->forcerepaint();
}

void TSorvaneAction::goAnnotated(bool markers, bool forward) {
  TTextViewer* main = MainViewer();
  if (!main) return;
  TfrmData& window = *ActiveBookWindow();
  const TNotes& notes = markers ? window.Notes().Markers : window.Notes().Bookmarks;
  std::vector<std::int32_t> lines;
  for (std::int32_t i = 0; i < notes.getcount(); ++i)
    lines.push_back(markers ? window.Db()->text().linebyvoff(notes.get(i)) : notes.get(i));
  // Measured from the top line shown; nothing moves when no mark lies past it in that direction.
  const std::int32_t line = NextAnnotatedLine(lines, main->topline(), forward);
  if (line >= 0) main->goline(line);
}

void TSorvaneAction::NextBM(const TFire&) {
  goAnnotated(false, true);
}
void TSorvaneAction::PrevBM(const TFire&) {
  goAnnotated(false, false);
}
void TSorvaneAction::NextMarker(const TFire&) {
  goAnnotated(true, true);
}
void TSorvaneAction::PrevMarker(const TFire&) {
  goAnnotated(true, false);
}

void TSorvaneAction::Hide0hit(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Hide0hit();
}

void TSorvaneAction::ExcerptMode(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->toggleexcerptmode();
}

void TSorvaneAction::Wrap(const TFire&) {
  // Read from the main viewer and set through the window's viewer set, so the other viewer follows
  // the main one.
  if (TTextViewer* main = MainViewer()) ActiveBookWindow()->Viewers().SetWrap(!main->wraps());
}

void TSorvaneAction::Seperator(const TFire&) {
  if (TTextViewer* main = MainViewer())
    ActiveBookWindow()->Viewers().SetParaSeparator(!main->separatesParagraphs());
}

void TSorvaneAction::Copy(const TFire&) {
  if (TTextViewer* viewer = ActiveViewer()) viewer->copytext();
}

void TSorvaneAction::CopyExcerpt(const TFire&) {
  if (TTextViewer* viewer = ActiveViewer()) viewer->copyExcerpt();
}

void TSorvaneAction::ShowTree(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->toggleshowtree();
}

void TSorvaneAction::HotLine(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->gohotline();
}

void TSorvaneAction::loadFont(std::int32_t size, std::u16string_view face) {
  TfrmData& window = *ActiveBookWindow();
  for (TTextViewer* viewer : bothViewers(window)) {
    // Every viewer showing a book takes the size and face; Fontsize passes an empty face.
    viewer->loadfont(size, TTextViewer::kDefaultColour, face);
    viewer->parainvalidate();
    viewer->forcerepaint();
  }
  // The result grid follows the new size too.
  window.Search().ApplyGridFontSize();
}

void TSorvaneAction::Fontsize(const TFire& fire) {
  // An item number of 0 or below does nothing.
  if (MainViewer() && fire.tag > 0) loadFont(fire.tag, u"");
}

void TSorvaneAction::CustomFont(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  if (!window || !chooseFont_) return;
  const std::optional<QFont> font = chooseFont_(window);
  // A font without a point size, for which Qt gives -1, is ignored; the main viewer is checked
  // again after the dialog returns.
  if (font && MainViewer() && font->pointSize() > 0)
    loadFont(font->pointSize(), font->family().toStdU16String());
}

void TSorvaneAction::Excerptlines(const TFire& fire) {
  if (TfrmData* window = ActiveBookWindow()) window->SetExcerptLines(fire.tag);
}

void TSorvaneAction::Bookmark(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().ToggleBookmark(-1);
}

void TSorvaneAction::Clearallbookmarks(const TFire&) {
  if (TfrmData* window = ActiveBookWindow())
    window->Annotations().AskClearAll(TAnnotationCommands::TKind::Bookmarks);
}

void TSorvaneAction::Clearallmarkers(const TFire&) {
  if (TfrmData* window = ActiveBookWindow())
    window->Annotations().AskClearAll(TAnnotationCommands::TKind::Markers);
}

void TSorvaneAction::ExcerptType(const TFire& fire) {
  // Clamped to 0..5, the range kExcerptTypes offers.
  if (TTextViewer* main = MainViewer()) main->setExcerpTType(std::uint8_t(std::clamp(fire.tag, 0, 5)));
}

void TSorvaneAction::Export(const TFire& fire) {
  // fire.tag is the export item's number, 1 or kSecondViewer; Execute without an item passes 0,
  // which also falls to the main viewer.
  if (TfrmData* window = ActiveBookWindow()) export_->Export(*window, fire.tag);
}

void TSorvaneAction::ExportTree(const TFire&) {
  // Takes the window's result list rather than a viewer.
  if (TfrmData* window = ActiveBookWindow()) export_->Export(*window, TExportDispatch::kResultList);
}

void TSorvaneAction::Useccg(const TFire&) {
  if (TTextViewer* main = MainViewer()) ActiveBookWindow()->Viewers().SetUseCcg(!main->usesCcg());
}

void TSorvaneAction::UseMingLiExt(const TFire&) {
  if (TTextViewer* main = MainViewer()) ActiveBookWindow()->Viewers().SetUseMingLiExt(!main->usesMingLiExt());
}

void TSorvaneAction::ContextSearch(const TFire& fire) {
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  // The item's checked state, already toggled, decides whether the panel is shown.
  window->Search().ShowContextPanel(fire.checked);
}

void TSorvaneAction::Convert(const TFire& fire) {
  // Clamped to 0..2, the range kConversions offers.
  if (MainViewer()) ActiveBookWindow()->SetConversion(std::clamp(fire.tag, 0, 2));
}

namespace {

// The options are the program's: the desktop hands the change to every window, so the viewers open now
// follow at once, not only those made later.
void toggleOption(TActionHost* desktop, bool TReaderOptions::*option) {
  // Without a desktop nothing changes.
  if (!desktop) return;
  TReaderOptions options = desktop->Options();
  // The whole option set is copied, one flag flipped and handed back, so SetOptions receives every
  // other option unchanged.
  options.*option = !(options.*option);
  desktop->SetOptions(options);
}

}  // namespace

void TSorvaneAction::ExternalViewer(const TFire&) {
  toggleOption(desktop_, &TReaderOptions::externalImageViewer);
}

void TSorvaneAction::ResetTree(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Search().ResetView();
}

void TSorvaneAction::GoTofind(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Search().GoToFind();
}

void TSorvaneAction::Synonym(const TFire&) {
  toggleOption(desktop_, &TReaderOptions::synonyms);
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  // The option is flipped first, so the active panel's search runs again under the new setting.
  if (TFrmSearch* panel = window->Search().ActivePanel()) panel->rerunsearch();
  window->Search().SearchFinished(true);
}

void TSorvaneAction::Autolock(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ToggleAutoLock();
}

void TSorvaneAction::FindDict(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Viewers().FindDictionary(nullptr);
}

void TSorvaneAction::TopofFile(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->goline(1);
}

void TSorvaneAction::Clone(const TFire&) {
  TTextViewer* main = MainViewer();
  if (!main || !desktop_) return;
  TfrmData& window = *ActiveBookWindow();
  // The line and geometry are taken before the new window opens.
  const std::int32_t line = main->currentline();
  const QRect rect = window.geometry();
  if (TfrmData* clone = desktop_->OpenBookWindow(window.BookFileName(), QString())) {
    // The clone sits 50 pixels right of and below the original and opens at the same current line.
    clone->setGeometry(rect.translated(50, 50));
    clone->Viewer()->goline(line);
  }
}

void TSorvaneAction::Advance(const TFire&) {
  toggleOption(desktop_, &TReaderOptions::advanceMode);
}

void TSorvaneAction::About(const TFire&) {
  // Modal: returns when the about box is closed.
  TfrmAbout about(GlyphEngine(), openUrl_, ActiveBookWindow());
  about.exec();
}

QString TSorvaneAction::HelpFile(const QString& programFolder, const QString& identifier) {
  const QDir folder(programFolder);
  QStringList candidates;
  // E.g. identifier "abc" tries abc_help/index.htm, then help/index.htm, each first in the program
  // folder and then in its parent; the first existing file wins, returned as a cleaned absolute
  // path, and empty when none exists.
  if (plainFileName(identifier)) candidates << identifier + QStringLiteral("_help/index.htm");
  candidates << QStringLiteral("help/index.htm");
  for (const QString& candidate : candidates)
    for (const QString& path :
         {folder.filePath(candidate), folder.filePath(QStringLiteral("../") + candidate)})
      if (QFileInfo(path).isFile()) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return {};
}

void TSorvaneAction::openHelp(const QString& file) {
  // An empty path means no help file was found, and the person is told.
  if (file.isEmpty()) {
    dialogs_.message(ActiveBookWindow(), TMessageKind::Error, QStringLiteral("Error"),
                     translated(u"nohelpfile", u"Cannot locate the help file."));
    return;
  }
  openUrl_(QUrl::fromLocalFile(file));
}

void TSorvaneAction::Manual(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  // Without a book window the identifier is empty, plainFileName rejects it, and only the shared
  // help is looked for.
  const QString identifier = window ? qtext(decodeFileName(window->Db()->identifier())) : QString();
  openHelp(HelpFile(PathToQString(settings_.ProgramFolder()), identifier));
}

void TSorvaneAction::Faq(const TFire&) {
  const QString faq = QDir(PathToQString(settings_.ProgramFolder())).filePath(QStringLiteral("faq.html"));
  // Empty when faq.html is not a file, so openHelp reports it.
  openHelp(QFileInfo(faq).isFile() ? QFileInfo(faq).absoluteFilePath() : QString());
}

void TSorvaneAction::ShowRefer(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->toggleshowrefer();
}

void TSorvaneAction::AddLink(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().AddUserLink();
}

void TSorvaneAction::FindChar(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->FindChar();
}

void TSorvaneAction::Selectall(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->selectall();
}

void TSorvaneAction::AddFavorite(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().AddFavoriteClick();
}

void TSorvaneAction::AddNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().AddNoteClick();
}

void TSorvaneAction::DeleteNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow())
    window->Annotations().DeleteTextNote(window->Viewer()->currentslot());
}

void TSorvaneAction::ExportNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->NoteExchange().ExportNotes();
}

void TSorvaneAction::ImportNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->NoteExchange().ImportNotes(false);
}

void TSorvaneAction::ViewNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->NoteExchange().ImportNotes(true);
}

void TSorvaneAction::RevertNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->NoteExchange().RevertNotes();
}

void TSorvaneAction::CopyRef(const TFire&) {
  TTextViewer* main = MainViewer();
  if (!main) return;
  TSorvaneDB& book = *ActiveBookWindow()->Db();
  // The clipboard gets the book's identifier, "?", and the address of the current line.
  SetClipboardWideText(decodeFileName(book.identifier()) + u"?" +
                       book.makepnlineaddress(main->currentline()));
}

void TSorvaneAction::Reload(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  const std::filesystem::path file = window->BookFileName();
  // Settings are saved before reopening; their notices are held back and shown once the outcome is
  // known.
  const std::vector<TNotice> saved = window->SaveSettings();
  QString why = translated(u"notopenedagain", u"cannot be opened again.");
  bool opened = false;
  try {
    opened = window->OpenBook(file);
  } catch (const EEngineError& error) {
    why = QString::fromUtf8(error.what());
  }
  // Told once the window holds its book again, or before it closes without one.
  TellAtOnce(dialogs_, window, saved);
  if (opened) return;
  // Never a window without its book: it closes, saying why.
  dialogs_.message(window, TMessageKind::Error, QStringLiteral("Error"),
                   qtext(PathToShownText(file.filename())) + QStringLiteral(": ") + why);
  window->close();
}

void TSorvaneAction::Autodict(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mAutodictClick();
}

void TSorvaneAction::AutoSearch(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mAutoSearchClick();
}

void TSorvaneAction::Autofocus(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mAutofocusClick();
}

void TSorvaneAction::SmallTreeFont(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Search().mSmallTreeFontClick();
}

void TSorvaneAction::ListVdb(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mListVdbClick();
}

void TSorvaneAction::CloseWindow(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->close();
}

void TSorvaneAction::ShowGlyph(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mGlyphInfoClick();
}

void TSorvaneAction::SelectAllFocused(const TFire&) {
  // Uses the focused viewer whether or not it shows a book, unlike ActiveViewer.
  if (TfrmData* window = ActiveBookWindow()) window->Viewers().FocusedViewer()->selectall();
}

void TSorvaneAction::Marker(const TFire& fire) {
  if (TfrmData* window = ActiveBookWindow())
    window->Annotations().markerClick(
        TAnnotationCommands::kMarkerColours[std::size_t(std::clamp(fire.tag, 0, 3))]);
}

void TSorvaneAction::CustomMarker(const TFire& fire) {
  if (TfrmData* window = ActiveBookWindow())
    window->Annotations().customMarkerClick(std::clamp(fire.tag, 0, 3));
}

void TSorvaneAction::SetNoteColor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().SetNoteColour(false);
}

void TSorvaneAction::SetNoteBGColor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().SetNoteColour(true);
}

void TSorvaneAction::SetDefNoteColor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().SetDefaultNoteColour(false);
}

void TSorvaneAction::SetDefNoteBGColor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().SetDefaultNoteColour(true);
}

void TSorvaneAction::SetDefBmColor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().SetDefaultBookmarkColour();
}

void TSorvaneAction::OrganizeFavorite(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().OrganizeFavoritesClick();
}

void TSorvaneAction::OutsideEditor(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->Menus().mIkwClick();
}

void TSorvaneAction::CloneTab(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->referArea()->CloneSearchTab();
}

void TSorvaneAction::CloseTab(const TFire&) {
  // menuTab is the tab the popup was opened on; CloseRightTab starts from that same tab.
  if (TfrmData* window = ActiveBookWindow()) window->referArea()->CloseTab(window->referArea()->menuTab());
}

void TSorvaneAction::CloseRightTab(const TFire&) {
  if (TfrmData* window = ActiveBookWindow())
    window->referArea()->CloseTabsFrom(window->referArea()->menuTab());
}

// ---- When the items are enabled ----

bool TSorvaneAction::markerFree(TfrmData& window) const {
  // The enabled tests are read through updateEnabled each time a menu is about to show.
  return window.Annotations().markerFree();
}
bool TSorvaneAction::noteOnLine(TfrmData& window) const {
  return window.Annotations().noteOnLine();
}
bool TSorvaneAction::canAddNote(TfrmData& window) const {
  return window.Annotations().canAddNote();
}
bool TSorvaneAction::hasFavorites(TfrmData& window) const {
  return window.Annotations().hasFavorites();
}
bool TSorvaneAction::tabClosable(TfrmData& window) const {
  return window.referArea()->menuTabClosable();
}
bool TSorvaneAction::tabClonable(TfrmData& window) const {
  return window.referArea()->menuTabClonable();
}

}  // namespace sorvane

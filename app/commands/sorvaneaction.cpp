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
#include "app/commands/exportdispatch.h"
#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "app/mainwindow/aboutwindow.h"
#include "app/notes/annotationcommands.h"
#include "app/program/desktop.h"
#include "app/search/resultgrid.h"
#include "app/search/searchpanel.h"
#include "app/search/searchpanelrules.h"
#include "engine/annotationstore.h"
#include "engine/bookref.h"
#include "engine/errors.h"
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

using G = TSorvaneAction::TMenuGroup;
using A = TSorvaneAction;
constexpr QKeyCombination kNone{};

// The shortcut codes of the action list; where the book window's key table has the same key, the window's
// binding runs the command and the action set binds nothing.
const A::TSpec kTable[] = {
    {"mSearchSel", u"&Find Selection", kNone, kNone, G::Search, &A::SearchSel},
    {"mVertical", u"&Vertical", kNone, kNone, G::View, &A::Vertical, &A::isVertical},
    {"mPrevOccur", u"&Prev Occur", Qt::CTRL | Qt::Key_F3, kNone, G::Search, &A::PrevOccur},
    {"mNextOccur", u"&Next Occurence", kNone, QKeyCombination(Qt::Key_F3), G::Search, &A::NextOccur},
    {"mGoLine", u"&Goto Line", kNone, Qt::CTRL | Qt::Key_G, G::View, &A::GoLine, nullptr, "mGoLine"},
    {"mClearMarker", u"&Clear Marker", kNone, kNone, G::Marks, &A::ClearMarker},
    {"mNextBM", u"Next Bookmark", kNone, kNone, G::Marks, &A::NextBM},
    {"mPrevBM", u"Prev Bookmark", Qt::SHIFT | Qt::Key_F6, kNone, G::Marks, &A::PrevBM},
    {"mHide0hit", u"&List items with hits", kNone, kNone, G::View, &A::Hide0hit, &A::hidesNoHit,
     "mHidenohit"},
    {"mExcerptMode1", u"E&xcerpt Mode", kNone, kNone, G::View, &A::ExcerptMode, &A::inExcerptMode},
    {"mWrap1", u"Auto &Wrap", kNone, kNone, G::View, &A::Wrap, &A::wraps},
    {"wSeperator1", u"&Para Seperator", kNone, kNone, G::View, &A::Seperator, &A::separatesParagraphs},
    {"mCopy", u"&Copy", kNone, Qt::CTRL | Qt::Key_C, G::Edit, &A::Copy},
    {"mCopyExcerpt", u"Copy &Excerpt", kNone, Qt::CTRL | Qt::Key_X, G::Edit, &A::CopyExcerpt},
    {"mShowTree1", u"Show &Tree", kNone, Qt::CTRL | Qt::Key_T, G::View, &A::ShowTree, &A::showsTree,
     "mShowTree"},
    {"mSearchSelAnd", u"And &+", kNone, kNone, G::Search, &A::SearchSelAnd},
    {"mSearchSelOR", u"Or &,", kNone, kNone, G::Search, &A::SearchSelOr},
    {"mSearchSelANDNOT", u"Not &-", kNone, kNone, G::Search, &A::SearchSelAndNot},
    {"mghotline", u"&Hot Line", Qt::CTRL | Qt::Key_L, kNone, G::View, &A::HotLine},
    // The viewers have no line numbers to show.
    {"mshowlineno1", u"&Show Line#", kNone, kNone, G::View, nullptr, &A::showsLineNumbers},
    {"mFontsize1", u"&Font size", kNone, kNone, G::View, &A::Fontsize, &A::fontSize},
    {"mExcerptlines1", u"&Excerpt Line", kNone, kNone, G::View, &A::Excerptlines, &A::excerptLines},
    {"mBookmark", u"to&ggle Bookmark", kNone, QKeyCombination(Qt::Key_F5), G::Marks, &A::Bookmark},
    {"mClearallbookmarks", u"Clear All &Bookmarks", Qt::CTRL | Qt::Key_F5, kNone, G::Marks,
     &A::Clearallbookmarks},
    {"mExcerptType1", u"ExcerptType", kNone, kNone, G::View, &A::ExcerptType, &A::excerptType},
    {"mExport1", u"Export...", kNone, kNone, G::Export, &A::Export},
    {"mUseccg1", u"Use CCG", kNone, kNone, G::View, &A::Useccg, &A::usesCcg},
    {"mConvert", u"mConvert", kNone, kNone, G::View, &A::Convert, &A::conversion},
    {"mExternalViewer", u"mExternalViewer", kNone, kNone, G::View, &A::ExternalViewer, &A::externalViewer},
    {"mNextMarker", u"Next Marker", QKeyCombination(Qt::Key_F7), kNone, G::Marks, &A::NextMarker},
    {"mPrevMarker", u"Prev Marker", Qt::SHIFT | Qt::Key_F7, kNone, G::Marks, &A::PrevMarker},
    {"mResetTree", u"&Top of tree", kNone, kNone, G::View, &A::ResetTree, nullptr, "mResetTree"},
    {"mGoTofind", u"&Go To Find", kNone, Qt::CTRL | Qt::Key_F, G::Search, &A::GoTofind},
    {"mClearVisited", u"Clear Visited &Background", kNone, kNone, G::View, nullptr},
    {"mclearallmarkers", u"Clear All &Markers", kNone, kNone, G::Marks, &A::Clearallmarkers, nullptr,
     "mclearallmarkers"},
    {"mSynonym", u"&Synonym", kNone, kNone, G::Search, &A::Synonym, &A::synonyms},
    {"mSearchSelStar", u"Wildcard &*", kNone, kNone, G::Search, &A::SearchSelStar},
    {"mExportTree", u"Export &Tree", kNone, kNone, G::Export, &A::ExportTree},
    {"mAutolock", u"Auto Lock Range", kNone, kNone, G::View, &A::Autolock, &A::locksRange},
    {"mFindDict", u"Find &Dictionary", kNone, Qt::CTRL | Qt::Key_D, G::Search, &A::FindDict, nullptr,
     "mFindDict"},
    {"mTopofFile", u"Top of File", Qt::CTRL | Qt::Key_H, kNone, G::View, &A::TopofFile},
    {"mClone", u"&Clone Window", kNone, kNone, G::View, &A::Clone},
    {"mAdvance", u"mAdvance", kNone, kNone, G::Search, &A::Advance, &A::advanced},
    {"mAbout", u"&About", kNone, kNone, G::Help, &A::About},
    {"mManual", u"&Manual", kNone, kNone, G::Help, &A::Manual},
    {"mShowRefer", u"Show &Refer", kNone, Qt::CTRL | Qt::Key_R, G::View, &A::ShowRefer, &A::showsRefer},
    {"mAddLink", u"Add &Hyperlink...", kNone, Qt::CTRL | Qt::Key_K, G::Notes, &A::AddLink, nullptr,
     "mAddLink"},
    {"mExportNote", u"Export Note", kNone, kNone, G::Notes, &A::ExportNote},
    {"mImportNote", u"Import Note", kNone, kNone, G::Notes, &A::ImportNote},
    {"mFindChar", u"Find Char", kNone, QKeyCombination(Qt::Key_F12), G::Search, &A::FindChar},
    {"mselectall", u"Select &All", kNone, kNone, G::Edit, &A::Selectall},
    {"mAddFavorite", u"Add to &Favorite", kNone, kNone, G::Notes, &A::AddFavorite, nullptr, "mAddFavorite"},
    {"mAddNote", u"Add &Note", kNone, Qt::CTRL | Qt::Key_N, G::Notes, &A::AddNote, nullptr, "mAddNote"},
    {"mDeleteNote", u"&Delete Note", kNone, kNone, G::Notes, &A::DeleteNote, nullptr, "mDeleteNote"},
    {"mViewNote", u"View others &Note", kNone, kNone, G::Notes, &A::ViewNote},
    {"mRevertNote", u"Revert to my &Note", kNone, kNone, G::Notes, &A::RevertNote},
    {"musemingliext", u"Use MingLi Ext", kNone, kNone, G::View, &A::UseMingLiExt, &A::usesMingLiExt},
    {"mCopyRef", u"Copy Reference", kNone, kNone, G::Edit, &A::CopyRef},
    {"mFaq", u"&FAQ", kNone, kNone, G::Help, &A::Faq},
    {"mReload", u"Reload VDB", kNone, kNone, G::View, &A::Reload},
    {"mcustomfont", u"Custom Font", kNone, kNone, G::View, &A::CustomFont},
    {"mContextSearch", u"Context Search", kNone, kNone, G::Search, &A::ContextSearch, &A::showsContextPanel},
    // The book window's own commands.
    {"mAutodict", u"Auto &Dictionary", kNone, kNone, G::View, &A::Autodict, &A::looksUpDictionary},
    {"mAutoSearch", u"Auto Sea&rch", kNone, kNone, G::View, &A::AutoSearch, &A::searchesClipboard},
    {"mAutofocus", u"Auto F&ocus", kNone, kNone, G::View, &A::Autofocus, &A::focusesOnHover},
    {"mSmallTreeFont", u"Small Tree Font", kNone, kNone, G::View, &A::SmallTreeFont, &A::smallTreeFont},
    // The window's key table shows the main window with Ctrl+O, the key the main window's Open has.
    {"mListVdb", u"L&ist Vdb", kNone, Qt::CTRL | Qt::Key_O, G::View, &A::ListVdb},
    {"mCloseWindow", u"Close Window", kNone, kNone, G::View, &A::CloseWindow},
};

// The items of the commands that take their number from the item.
struct TTaggedItem {
  int tag;
  const char16_t* caption;
};
constexpr TTaggedItem kFontSizes[] = {{9, u"9"},   {10, u"10"}, {11, u"11"}, {12, u"12"}, {14, u"14"},
                                      {16, u"16"}, {18, u"18"}, {20, u"20"}, {24, u"24"}};
constexpr TTaggedItem kExcerptLines[] = {{0, u"0"}, {1, u"1"}, {2, u"2"}, {3, u"3"}, {5, u"5"}};
constexpr TTaggedItem kExcerptTypes[] = {{0, u"Text"},    {1, u"Search Result"}, {2, u"Bookmarks"},
                                         {3, u"Markers"}, {4, u"User Links"},    {5, u"Text Notes"}};
constexpr TTaggedItem kConversions[] = {{0, u"No Conversion"}, {1, u"To Simplified"}, {2, u"To Traditional"}};
constexpr TTaggedItem kExportSources[] = {{1, u"Export..."},
                                          {TExportDispatch::kSecondViewer, u"Export Refer..."}};

std::span<const TTaggedItem> taggedItems(std::string_view name) {
  if (name == "mFontsize1") return kFontSizes;
  if (name == "mExcerptlines1") return kExcerptLines;
  if (name == "mExcerptType1") return kExcerptTypes;
  if (name == "mConvert") return kConversions;
  if (name == "mExport1") return kExportSources;
  return {};
}

// A menu of the bar: its name (its key in the language file) and its caption without a language file.
struct TMenuTitle {
  const char* name;
  const char16_t* caption;
};

TMenuTitle menuTitle(G group) {
  switch (group) {
    case G::Edit:
      return {"mEdit", u"&Edit"};
    case G::Search:
      return {"mSearch", u"&Search"};
    case G::View:
      return {"mView", u"&View"};
    case G::Marks:
      return {"mMarks", u"&Marks"};
    case G::Notes:
      return {"mNotes", u"&Notes"};
    case G::Export:
      return {"mExport", u"E&xport"};
    case G::Help:
      return {"mHelp", u"&Help"};
  }
  return {"", u""};
}

// The menu of the bar with that name, made when the bar has none.
QMenu& groupMenu(QMenuBar& bar, G group) {
  const TMenuTitle title = menuTitle(group);
  const QString name = QString::fromLatin1(title.name);
  for (QAction* item : bar.actions())
    if (item->menu() && item->objectName() == name) return *item->menu();
  QMenu* menu = bar.addMenu(qtext(title.caption));
  menu->menuAction()->setObjectName(name);
  return *menu;
}

// Which row of the table an item of a book window's menus stands for.
constexpr const char* kCommandProperty = "sorvaneCommand";

// The item of the bar's menus (and their submenus) with that name.
QAction* findItem(const QList<QAction*>& items, const QString& name) {
  for (QAction* item : items) {
    if (item->objectName() == name) return item;
    if (item->menu())
      if (QAction* inner = findItem(item->menu()->actions(), name)) return inner;
  }
  return nullptr;
}

// A default key combination is Qt::Key_unknown.
bool hasKey(QKeyCombination key) {
  return key.key() != Qt::Key_unknown && key.key() != Qt::Key(0);
}

bool plainFileName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') &&
         !name.contains(QStringLiteral(".."));
}

// The context page's panel, which Context Search shows and hides.
QWidget* contextPanel(TfrmData& window) {
  return window.findChild<QWidget*>(qtext(kContextPanelName));
}

// The main and the second viewer, the second only while it shows a book.
std::vector<TTextViewer*> bothViewers(TfrmData& window) {
  std::vector<TTextViewer*> viewers{window.Viewer};
  if (window.Viewer2->formatter()) viewers.push_back(window.Viewer2);
  return viewers;
}

}  // namespace

std::span<const TSorvaneAction::TSpec> TSorvaneAction::Table() {
  return kTable;
}

const TSorvaneAction::TSpec* TSorvaneAction::Find(std::string_view name) {
  for (const TSpec& spec : kTable)
    if (name == spec.name) return &spec;
  return nullptr;
}

std::int32_t NextAnnotatedLine(std::span<const std::int32_t> lines, std::int32_t current, bool forward) {
  std::int32_t best = -1;
  for (const std::int32_t line : lines) {
    if (forward && line > current && (best < 0 || line < best)) best = line;
    if (!forward && line < current && line > best) best = line;
  }
  return best;
}

TSorvaneAction::TSorvaneAction(TfrmDesktop* desktop, TDialogs& dialogs)
    : desktop_(desktop), dialogs_(dialogs), export_(std::make_unique<TExportDispatch>(dialogs)) {
  activeWindow = [] { return qobject_cast<TfrmData*>(QApplication::activeWindow()); };
  chooseFont = [](QWidget* parent) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, parent);
    return ok ? std::optional<QFont>(font) : std::nullopt;
  };
  openUrl = TTextViewer::safeopen;
}

TSorvaneAction::~TSorvaneAction() = default;

TfrmData* TSorvaneAction::ActiveBookWindow() const {
  TfrmData* window = firing_ ? firing_.data() : activeWindow ? activeWindow() : nullptr;
  return window && window->HasBook() ? window : nullptr;
}

TTextViewer* TSorvaneAction::MainViewer() const {
  TfrmData* window = ActiveBookWindow();
  return window && window->Viewer->formatter() ? window->Viewer : nullptr;
}

TTextViewer* TSorvaneAction::ActiveViewer() const {
  TfrmData* window = ActiveBookWindow();
  if (!window || !MainViewer()) return nullptr;
  TTextViewer* viewer = window->FocusedViewer();
  return viewer->formatter() ? viewer : window->Viewer;
}

void TSorvaneAction::Execute(std::string_view name, TFire fire) {
  const TSpec* spec = Find(name);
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

void TSorvaneAction::AttachTo(TfrmData& window, QMenuBar& bar) {
  for (const TSpec& spec : kTable) {
    const int row = int(&spec - std::begin(kTable));
    const QString name = QString::fromLatin1(spec.item ? spec.item : spec.name);
    if (QAction* own = findItem(bar.actions(), name)) {
      own->setProperty(kCommandProperty, row);
      continue;
    }
    QMenu& menu = groupMenu(bar, spec.group);
    const QString caption = qtext(spec.caption);
    const auto makeItem = [&](QMenu& into, const QString& text, int tag, bool numbered) {
      auto* item = new QAction(text, &window);
      // The items of one command are told apart by their number, also in the language files.
      item->setObjectName(numbered ? name + QChar(u'_') + QString::number(tag) : name);
      item->setData(tag);
      item->setProperty(kCommandProperty, row);
      item->setCheckable(spec.state != nullptr);
      item->setEnabled(spec.run != nullptr);
      if (hasKey(spec.key)) {
        item->setShortcut(QKeySequence(spec.key));
        item->setShortcutContext(Qt::WindowShortcut);
        window.addAction(item);
      } else if (hasKey(spec.windowKey)) {
        // The menu shows the key of the window's own table; the item binds it only while the menu has the
        // focus.
        item->setShortcut(QKeySequence(spec.windowKey));
        item->setShortcutContext(Qt::WidgetShortcut);
      }
      const std::string_view command = spec.name;
      connect(item, &QAction::triggered, &window, [this, &window, item, command, tag] {
        // The item's own window is the target: the active window may be another one, or none at all while
        // a menu of this one is open.
        const QPointer<TfrmData> previous = firing_;
        firing_ = &window;
        Guarded(&window, [&] { Execute(command, {tag, item->isChecked()}); });
        firing_ = previous;
      });
      into.addAction(item);
      return item;
    };
    const std::span<const TTaggedItem> tagged = taggedItems(spec.name);
    if (tagged.empty()) {
      makeItem(menu, caption, 0, false);
    } else if (std::string_view(spec.name) == "mExport1") {
      for (const TTaggedItem& t : tagged) makeItem(menu, qtext(t.caption), t.tag, t.tag != 1);
    } else {
      QMenu* sub = menu.addMenu(caption);
      sub->menuAction()->setObjectName(name);
      auto* group = new QActionGroup(sub);
      for (const TTaggedItem& t : tagged) group->addAction(makeItem(*sub, qtext(t.caption), t.tag, true));
    }
  }
}

std::int32_t TSorvaneAction::State(const TSpec& spec, TfrmData& window) const {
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
    item->setChecked(taggedItems(spec.name).empty() ? state != 0 : item->data().toInt() == state);
  }
}

void TSorvaneAction::UpdateAllChecks() const {
  // Some states are the program's (synonyms, the outside image viewer): every window shows them.
  if (desktop_) {
    for (int i = 0; i < TfrmDesktop::kMaxBookWindows; ++i)
      if (TfrmData* window = desktop_->BookWindow(i)) UpdateChecks(*window);
  }
  if (TfrmData* window = ActiveBookWindow()) UpdateChecks(*window);
}

// ---- Where the marks read their states ----

std::int32_t TSorvaneAction::isVertical(TfrmData& window) const {
  return window.Viewer->vertical;
}
std::int32_t TSorvaneAction::hidesNoHit(TfrmData& window) const {
  return window.viewSettings().hidenohit;
}
std::int32_t TSorvaneAction::inExcerptMode(TfrmData& window) const {
  return window.Viewer->formatter()->ExcerptMode;
}
std::int32_t TSorvaneAction::wraps(TfrmData& window) const {
  return window.Viewer->autowrap;
}
std::int32_t TSorvaneAction::separatesParagraphs(TfrmData& window) const {
  return window.Viewer->paraseparator;
}
std::int32_t TSorvaneAction::showsTree(TfrmData& window) const {
  return window.viewSettings().showtree;
}
std::int32_t TSorvaneAction::showsLineNumbers(TfrmData&) const {
  return 0;
}
std::int32_t TSorvaneAction::fontSize(TfrmData& window) const {
  return window.Viewer->basefontsize();
}
std::int32_t TSorvaneAction::excerptLines(TfrmData& window) const {
  return window.viewSettings().excerptline;
}
std::int32_t TSorvaneAction::excerptType(TfrmData& window) const {
  return window.Viewer->formatter()->FilterMode;
}
std::int32_t TSorvaneAction::usesCcg(TfrmData& window) const {
  return window.Viewer->useccg;
}
std::int32_t TSorvaneAction::conversion(TfrmData& window) const {
  return window.Viewer->formatter()->convmode;
}
std::int32_t TSorvaneAction::externalViewer(TfrmData&) const {
  return desktop_ && desktop_->ExternalImageViewer;
}
std::int32_t TSorvaneAction::synonyms(TfrmData&) const {
  return SynonymMode;
}
std::int32_t TSorvaneAction::locksRange(TfrmData& window) const {
  return window.viewSettings().lockrange;
}
std::int32_t TSorvaneAction::advanced(TfrmData&) const {
  return AdvanceMode;
}
std::int32_t TSorvaneAction::showsRefer(TfrmData& window) const {
  return window.referArea()->referShown();
}
std::int32_t TSorvaneAction::usesMingLiExt(TfrmData& window) const {
  return window.Viewer->usemingliext;
}
std::int32_t TSorvaneAction::showsContextPanel(TfrmData& window) const {
  const QWidget* panel = contextPanel(window);
  return panel && !panel->isHidden();
}
std::int32_t TSorvaneAction::looksUpDictionary(TfrmData& window) const {
  return window.AutoDict;
}
std::int32_t TSorvaneAction::searchesClipboard(TfrmData& window) const {
  return window.AutoSearch;
}
std::int32_t TSorvaneAction::focusesOnHover(TfrmData& window) const {
  return window.viewSettings().autofocus;
}
std::int32_t TSorvaneAction::smallTreeFont(TfrmData& window) const {
  return window.SmallTreeFont();
}

// ---- Handlers ----

void TSorvaneAction::selectionToFind(TTextViewer* viewer, std::u16string_view op) {
  if (viewer) viewer->selectiontofind(op);
}

void TSorvaneAction::SearchSel(const TFire&) {
  selectionToFind(ActiveViewer(), u"");
}
void TSorvaneAction::SearchSelAnd(const TFire&) {
  selectionToFind(ActiveViewer(), u"+");
}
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
  main->vertical = !main->vertical;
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
  if (!main || main->selstart < 0) return;
  TNotes& markers = ActiveBookWindow()->Notes().Markers;
  for (std::int32_t i = markers.getcount() - 1; i >= 0; --i) {
    const std::int32_t at = markers.get(i);
    if (at >= main->selstart && at <= main->selend) markers.Delete(i);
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
  if (!MainViewer()) return;
  TfrmData& window = *ActiveBookWindow();
  const bool wrap = !window.Viewer->autowrap;
  window.Viewer->autowrap = window.Viewer2->autowrap = wrap;
  for (TTextViewer* viewer : bothViewers(window)) viewer->parainvalidate();
}

void TSorvaneAction::Seperator(const TFire&) {
  if (!MainViewer()) return;
  TfrmData& window = *ActiveBookWindow();
  const bool separate = !window.Viewer->paraseparator;
  window.Viewer->paraseparator = window.Viewer2->paraseparator = separate;
  for (TTextViewer* viewer : bothViewers(window)) viewer->parainvalidate();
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
    viewer->loadfont(size, TTextViewer::kDefaultColour, face);
    viewer->parainvalidate();
    viewer->forcerepaint();
  }
  window.ApplyGridFontSize();
}

void TSorvaneAction::Fontsize(const TFire& fire) {
  if (MainViewer() && fire.tag > 0) loadFont(fire.tag, u"");
}

void TSorvaneAction::CustomFont(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  if (!window || !chooseFont) return;
  const std::optional<QFont> font = chooseFont(window);
  if (font && MainViewer() && font->pointSize() > 0)
    loadFont(font->pointSize(), font->family().toStdU16String());
}

void TSorvaneAction::Excerptlines(const TFire& fire) {
  TfrmData* window = ActiveBookWindow();
  if (!window || !window->Viewer2->formatter()) return;
  window->Viewer2->setexcerptline(fire.tag);
  static_cast<TNotesHost&>(*window).noteSettings().excerptline = fire.tag;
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
  if (TTextViewer* main = MainViewer()) main->setExcerpTType(std::uint8_t(std::clamp(fire.tag, 0, 5)));
}

void TSorvaneAction::Export(const TFire& fire) {
  if (TfrmData* window = ActiveBookWindow()) export_->Export(*window, fire.tag);
}

void TSorvaneAction::ExportTree(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) export_->Export(*window, TExportDispatch::kResultList);
}

void TSorvaneAction::Useccg(const TFire&) {
  if (!MainViewer()) return;
  TfrmData& window = *ActiveBookWindow();
  window.Viewer->useccg = window.Viewer2->useccg = !window.Viewer->useccg;
  for (TTextViewer* viewer : bothViewers(window)) viewer->forcerepaint();
}

void TSorvaneAction::UseMingLiExt(const TFire&) {
  if (!MainViewer()) return;
  TfrmData& window = *ActiveBookWindow();
  window.Viewer->usemingliext = window.Viewer2->usemingliext = !window.Viewer->usemingliext;
  for (TTextViewer* viewer : bothViewers(window)) viewer->forcerepaint();
}

void TSorvaneAction::ContextSearch(const TFire& fire) {
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  if (QWidget* panel = contextPanel(*window)) panel->setVisible(fire.checked);
}

void TSorvaneAction::Convert(const TFire& fire) {
  if (!MainViewer()) return;
  TfrmData& window = *ActiveBookWindow();
  for (TTextViewer* viewer : bothViewers(window)) viewer->formatter()->convmode = std::clamp(fire.tag, 0, 2);
  window.Viewer->parainvalidate();
  if (QTreeView* tree = window.ActiveTree()) tree->viewport()->update();
  if (TResultGrid* grid = window.ActiveGrid()) grid->viewport()->update();
}

void TSorvaneAction::ExternalViewer(const TFire&) {
  if (!desktop_) return;
  desktop_->ExternalImageViewer = !desktop_->ExternalImageViewer;
  // The viewers open now follow at once, not only those made later.
  for (int i = 0; i < TfrmDesktop::kMaxBookWindows; ++i)
    if (TfrmData* window = desktop_->BookWindow(i))
      window->Viewer->externalimageviewer = window->Viewer2->externalimageviewer =
          desktop_->ExternalImageViewer;
}

void TSorvaneAction::ResetTree(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ResetView();
}

void TSorvaneAction::GoTofind(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->GoToFind();
}

void TSorvaneAction::Synonym(const TFire&) {
  SynonymMode = !SynonymMode;
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  if (TFrmSearch* panel = window->ActivePanel()) panel->rerunsearch();
  window->SearchFinished(true);
}

void TSorvaneAction::Autolock(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ToggleAutoLock();
}

void TSorvaneAction::FindDict(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->FindDictionary(nullptr);
}

void TSorvaneAction::TopofFile(const TFire&) {
  if (TTextViewer* main = MainViewer()) main->goline(1);
}

void TSorvaneAction::Clone(const TFire&) {
  TTextViewer* main = MainViewer();
  if (!main || !desktop_) return;
  TfrmData& window = *ActiveBookWindow();
  const std::int32_t line = main->currentline();
  const QRect rect = window.geometry();
  if (TfrmData* clone = desktop_->OpenBookWindow(window.BookFileName(), QString())) {
    clone->setGeometry(rect.translated(50, 50));
    clone->Viewer->goline(line);
  }
}

void TSorvaneAction::Advance(const TFire&) {
  AdvanceMode = !AdvanceMode;
}

void TSorvaneAction::About(const TFire&) {
  TfrmAbout about(GlyphEngine(), openUrl, ActiveBookWindow());
  about.exec();
}

QString TSorvaneAction::HelpFile(const QString& programFolder, const QString& identifier) {
  const QDir folder(programFolder);
  QStringList candidates;
  if (plainFileName(identifier)) candidates << identifier + QStringLiteral("_help/index.htm");
  candidates << QStringLiteral("help/index.htm");
  for (const QString& candidate : candidates)
    for (const QString& path :
         {folder.filePath(candidate), folder.filePath(QStringLiteral("../") + candidate)})
      if (QFileInfo(path).isFile()) return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return {};
}

void TSorvaneAction::openHelp(const QString& file) {
  if (file.isEmpty()) {
    dialogs_.message(ActiveBookWindow(), TMessageKind::Error, QStringLiteral("Error"),
                     translated(u"nohelpfile", u"Cannot locate the help file."));
    return;
  }
  openUrl(QUrl::fromLocalFile(file));
}

void TSorvaneAction::Manual(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  const QString identifier = window ? qtext(decodeFileName(window->Db()->identifier())) : QString();
  openHelp(HelpFile(PathToQString(AppDir), identifier));
}

void TSorvaneAction::Faq(const TFire&) {
  const QString faq = QDir(PathToQString(AppDir)).filePath(QStringLiteral("faq.html"));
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
  if (TfrmData* window = ActiveBookWindow()) window->Annotations().DeleteTextNote(-1);
}

void TSorvaneAction::ExportNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ExportNotes();
}

void TSorvaneAction::ImportNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ImportNotes(false);
}

void TSorvaneAction::ViewNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->ImportNotes(true);
}

void TSorvaneAction::RevertNote(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->RevertNotes();
}

void TSorvaneAction::CopyRef(const TFire&) {
  TTextViewer* main = MainViewer();
  if (!main) return;
  TSorvaneDB& book = *ActiveBookWindow()->Db();
  SetClipboardWideText(decodeFileName(book.identifier()) + u"?" +
                       book.makepnlineaddress(main->currentline()));
}

void TSorvaneAction::Reload(const TFire&) {
  TfrmData* window = ActiveBookWindow();
  if (!window) return;
  const std::filesystem::path file = window->BookFileName();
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
  if (TfrmData* window = ActiveBookWindow()) window->mSmallTreeFontClick();
}

void TSorvaneAction::ListVdb(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->mListVdbClick();
}

void TSorvaneAction::CloseWindow(const TFire&) {
  if (TfrmData* window = ActiveBookWindow()) window->close();
}

}  // namespace sorvane

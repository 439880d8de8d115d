/*
 * Builds a book window's refer area: a vertical splitter with the main viewer above a panel that
 * holds the bar, the second viewer and a tab strip. tabs_ keeps each tab's state. Before a switch,
 * Changing stores the second viewer's place into the tab being left; RestoreTabState then loads
 * the new tab into the viewer, and syncStrip mirrors tabs_ onto the QTabBar with its signals
 * blocked. The dictionary tab opens the dictionary chosen from the desktop's list and looks up the
 * typed word. The second viewer's height is remembered and applied only once the area is shown and
 * laid out.
 */
#include "app/refer/referarea.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include "app/common/dialogs.h"
#include "app/common/errorguard.h"
#include "app/common/pathtext.h"
#include "app/search/searchpanelrules.h"
#include "engine/errors.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/controls.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// A book's name on the database button and in a dictionary tab.
constexpr std::size_t kMaxBookCaption = 31;

// The fixed tabs in the current language: caption, the lines listed, and what the database button says on
// the tabs of the notes.
struct TFixedTab {
  std::u16string caption;
  // The TTextFormatter filter mode the tab lists.
  std::uint8_t kind;
  // Left empty for the result and dictionary tabs, which keep the button text they had when they
  // were added.
  std::u16string dbCaption;
};
// The order must follow TReferTabs' fixed indexes: BuildReferTabs checks index against
// kDictionaryTab, and btndbClick reads this array by tab number.
std::array<TFixedTab, TReferTabs::kFixedTabs> fixedTabs() {
  return {{
      {TranslateStr(u"resulttab"), TTextFormatter::kSearchHits, {}},
      {TranslateStr(u"bookmarkstab"), TTextFormatter::kBookmarks, TranslateStr(u"clearallbookmarks")},
      {TranslateStr(u"markerstab"), TTextFormatter::kMarkers, TranslateStr(u"clearallmarkers")},
      {TranslateStr(u"userlinkstab"), TTextFormatter::kUserLinks, TranslateStr(u"clearalluserlinks")},
      {TranslateStr(u"textnotestab"), TTextFormatter::kTextNotes, TranslateStr(u"clearalltextnotes")},
      {TranslateStr(u"Dicttab"), TTextFormatter::kAllLines, {}},
  }};
}

QPushButton* namedButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Cut to kMaxBookCaption UTF-16 units; a shorter title is kept whole.
std::u16string bookCaption(const TSorvaneDB& book) {
  return book.title().substr(0, kMaxBookCaption);
}

}  // namespace

// The bar and the strip are built before the layout that holds them; the viewers arrive later
// through setViewers.
TReferArea::TReferArea(TReferHost& host, TReferDesktop* desktop, QWidget* parent)
    : QWidget(parent), host_(host), desktop_(desktop) {
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("viewersplitter"));
  splitter_->setChildrenCollapsible(false);
  refer_ = new QWidget(splitter_);
  refer_->setObjectName(QStringLiteral("referpanel"));
  buildBar();
  buildTabStrip();
  auto* referLayout = new QVBoxLayout(refer_);
  referLayout->setContentsMargins(0, 0, 0, 0);
  referLayout->setSpacing(0);
  referLayout->addWidget(bar_);
  referLayout->addWidget(tabRefer);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
  // Records the height only while the panel shows, so a drag keeps the height the person chose.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    if (referShown() && viewer2_) savedHeight_ = viewer2_->height();
  });

  const bool dictionaries = hasDictionaries();
  if (dictionaries) {
    // Blocking cbDict's signals means filling it starts no look-up before any tab exists.
    const QSignalBlocker blocker(cbDict);
    for (int i = 0; i < desktop_->dictionaryTitles().GetCount(); ++i)
      cbDict->addItem(qtext(desktop_->dictionaryTitles().Get(i)));
    cbDict->setCurrentIndex(0);
  }
  // Without any dictionaries the dictionary tab stays hidden.
  tabs_.setDictionaryShown(dictionaries);
  ShowTabControls();
}

TReferArea::~TReferArea() {
  // The second viewer lets go of its book before the tabs that hold it do.
  if (viewer2_) viewer2_->closedoc();
}

void TReferArea::buildBar() {
  bar_ = new QWidget(refer_);
  bar_->setObjectName(QStringLiteral("referbar"));
  bar_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  btndb = namedButton(bar_, "btndb", QString());
  // The button shows the title of the second viewer's book: a long one is cut where the text area is narrow.
  btndb->setMinimumWidth(kNarrowestList);
  connect(btndb, &QPushButton::clicked, this, [this] { Guarded(this, [this] { btndbClick(); }); });
  lblparents2 = new QLabel(bar_);
  lblparents2->setObjectName(QStringLiteral("lblparents2"));
  // A long breadcrumb is cut at the bar's end rather than widening the text area.
  lblparents2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cbDict = new QComboBox(bar_);
  cbDict->setObjectName(QStringLiteral("cbDict"));
  DictMatchType = new QComboBox(bar_);
  DictMatchType->setObjectName(QStringLiteral("DictMatchType"));
  FitToItems(*DictMatchType);
  dicttofind = new QComboBox(bar_);
  dicttofind->setObjectName(QStringLiteral("dicttofind"));
  dicttofind->setEditable(true);
  dicttofind->setInsertPolicy(QComboBox::NoInsert);
  dicttofind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto lookUp = [this] { Guarded(this, [this] { dicttofindChange(); }); };
  // A change of dictionary, match type or typed word each looks the word up again.
  connect(cbDict, &QComboBox::currentIndexChanged, this, lookUp);
  connect(DictMatchType, &QComboBox::currentIndexChanged, this, lookUp);
  connect(dicttofind, &QComboBox::editTextChanged, this, lookUp);
  btnclosetab = namedButton(bar_, "btnclosetab", QStringLiteral("×"));
  connect(btnclosetab, &QPushButton::clicked, this, [this] { Guarded(this, [this] { CloseTab(); }); });
  btnclosealltab = namedButton(bar_, "btnclosealltab", QStringLiteral("»×"));
  connect(btnclosealltab, &QPushButton::clicked, this,
          [this] { Guarded(this, [this] { CloseTabsFrom(); }); });
  btnsplit80 = namedButton(bar_, "btnsplit80", QStringLiteral("80"));
  connect(btnsplit80, &QPushButton::clicked, this, [this] { split(TSplit::MainLarge); });
  btnsplit50 = namedButton(bar_, "btnsplit50", QStringLiteral("50"));
  connect(btnsplit50, &QPushButton::clicked, this, [this] { split(TSplit::Half); });
  btnsplit20 = namedButton(bar_, "btnsplit20", QStringLiteral("20"));
  connect(btnsplit20, &QPushButton::clicked, this, [this] { split(TSplit::MainSmall); });
  // Each small button is sized to the width of "000" plus 8 pixels.
  for (QPushButton* small : {btnclosetab, btnclosealltab, btnsplit80, btnsplit50, btnsplit20})
    small->setFixedWidth(small->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 8);
  auto* layout = new QHBoxLayout(bar_);
  layout->setContentsMargins(0, 1, 0, 1);
  layout->setSpacing(2);
  layout->addWidget(btndb);
  layout->addWidget(lblparents2, 1);
  layout->addWidget(cbDict);
  layout->addWidget(DictMatchType);
  layout->addWidget(dicttofind, 1);
  layout->addWidget(btnclosetab);
  layout->addWidget(btnclosealltab);
  layout->addWidget(btnsplit80);
  layout->addWidget(btnsplit50);
  layout->addWidget(btnsplit20);
  // The close buttons show only while a tab past the fixed ones is current; syncStrip switches
  // them.
  btnclosetab->hide();
  btnclosealltab->hide();
}

void TReferArea::buildTabStrip() {
  tabRefer = new QTabBar(refer_);
  tabRefer->setObjectName(QStringLiteral("tabRefer"));
  tabRefer->setShape(QTabBar::RoundedSouth);
  tabRefer->setExpanding(false);
  tabRefer->setUsesScrollButtons(true);
  tabRefer->setFocusPolicy(Qt::NoFocus);
  tabRefer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  tabRefer->setContextMenuPolicy(Qt::CustomContextMenu);
  // syncStrip sets the index with the strip's signals blocked, so this fires on the person's
  // choice; a tab that is already current is skipped.
  connect(tabRefer, &QTabBar::currentChanged, this, [this](int index) {
    if (index != tabs_.current()) Guarded(this, [&] { SelectTab(index); });
  });
  connect(tabRefer, &QTabBar::customContextMenuRequested, this,
          [this](const QPoint& at) { Guarded(this, [&] { tabReferContextPopup(at); }); });
}

void TReferArea::setViewers(TTextViewer& main, TTextViewer& second) {
  main_ = &main;
  viewer2_ = &second;
  // The main viewer goes in at splitter index 0 with stretch 1, so resizes go to it and not to the
  // panel.
  splitter_->insertWidget(0, &main);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  // Puts the second viewer between the bar and the tab strip, where it takes the panel's spare
  // height.
  static_cast<QVBoxLayout*>(refer_->layout())->insertWidget(1, &second, 1);
  second.setMinimumHeight(kMinViewerHeight);
}

// ---- The refer tabs ----

TViewerPlace TReferArea::place() const {
  // Without a formatter the place stays empty; lock bounds are kept only while a range is locked,
  // and showHits is set only while a search is active.
  TViewerPlace p;
  const TTextFormatter* f = viewer2_ ? viewer2_->formatter() : nullptr;
  if (!f) return p;
  p.book = viewer2_->book();
  p.topLine = viewer2_->topline();
  p.currentLine = viewer2_->hotline();
  if (viewer2_->rangelocked()) {
    p.lockFirst = f->lockedfirst();
    p.lockLast = f->lockedlast();
  }
  p.showHits = f->activesearch() != nullptr;
  return p;
}

bool TReferArea::showsOwnBook() const {
  // True only when the second viewer shows the window's own book.
  return viewer2_ && viewer2_->book() && viewer2_->book() == host_.Db();
}

// Starts over, adding the fixed tabs in fixedTabs order over whatever the second viewer shows.
void TReferArea::BuildReferTabs() {
  ClearTabs();
  if (!viewer2_ || !viewer2_->formatter()) return;
  tabs_.setOwnBook(host_.Db());
  // The tabs of the results and of the notes list lines of the window's book, around them their context.
  viewer2_->formatter()->setExcerptMode(true);
  for (const TFixedTab& fixed : fixedTabs()) {
    const int index = AddTab(fixed.caption);
    TTabData& t = tabs_.tab(index);
    t.Kind = fixed.kind;
    // The dictionary tab never marks search hits.
    t.ShowHits = index == TReferTabs::kDictionaryTab ? 0 : 1;
    if (!fixed.dbCaption.empty()) t.DbCaption = fixed.dbCaption;
  }
  viewer2_->setExcerpTType(TTextFormatter::kTextNotes);
  if (hasDictionaries()) {
    dicttofindChange();
    ShowDictControls();
  } else {
    // Without dictionaries the tab just before the dictionary tab is current, which matches the
    // text-notes filter set above.
    tabs_.Select(TReferTabs::kDictionaryTab - 1);
  }
  syncStrip();
  viewer2_->forcerepaint();
}

void TReferArea::ClearTabs() {
  tabs_.Clear();
  dictbook_.reset();
  syncStrip();
}

void TReferArea::languagechanged() {
  // Only captions change: tab states and the captions of added tabs stay as they are.
  const std::array<TFixedTab, TReferTabs::kFixedTabs> fixed = fixedTabs();
  for (int i = 0; i < TReferTabs::kFixedTabs && tabs_.valid(i); ++i) {
    TTabData& t = tabs_.tab(i);
    t.Caption = fixed[std::size_t(i)].caption;
    if (!fixed[std::size_t(i)].dbCaption.empty()) t.DbCaption = fixed[std::size_t(i)].dbCaption;
  }
  syncStrip();
}

int TReferArea::AddTab(std::u16string_view caption) {
  // A new tab starts with the second viewer's current place and the button's current text.
  const int index = tabs_.AddTab(caption, place(), btndb->text().toStdU16String());
  syncStrip();
  return index;
}

void TReferArea::tabReferChanging() {
  tabs_.Changing(place());
}

void TReferArea::SelectTab(int i) {
  // A tab that tabs_ does not show is refused, and the strip is set back to the current tab.
  if (!tabs_.shown(i)) {
    syncStrip();
    return;
  }
  // Changing has to run before Enter, so the tab being left stores the place the viewer still
  // shows.
  tabs_.Changing(place());
  tabs_.Enter(i);
  tabReferChange();
}

void TReferArea::RestoreTabState(const TTabData& t) {
  // A tab with no book is not loaded.
  if (!viewer2_ || !t.Database) return;
  TSorvaneDB& book = *t.Database;
  if (viewer2_->book() != &book) viewer2_->setdoc(book);
  TTextFormatter& f = *viewer2_->formatter();
  // A negative LockLast means the tab has no locked range.
  if (t.LockLast < 0)
    viewer2_->UnlockRange();
  else
    viewer2_->LockRange(t.LockFirst, t.LockLast);
  viewer2_->setHotLine(t.CurrentLine);
  // The search's hits belong to the window's book: a tab over another book marks none.
  f.setactivescheme(t.ShowHits && &book == host_.Db() ? host_.referscheme() : nullptr);
  btndb->setText(qtext(t.DbCaption));
  f.setFilterMode(t.Kind);
  // A tab that lists some lines shows them with their context; a tab of every line shows them as they are.
  f.setExcerptMode(t.Kind != TTextFormatter::kAllLines);
  f.setExcerptLines(host_.excerptlines());
}

void TReferArea::tabReferChange() {
  syncStrip();
  const int i = tabs_.current();
  if (!tabs_.valid(i) || !viewer2_) return;
  const TTabData& t = tabs_.tab(i);
  RestoreTabState(t);
  ShowTabControls();
  TTextFormatter* f = viewer2_->formatter();
  if (!f) return;
  if (i == TReferTabs::kDictionaryTab) {
    ShowDictControls();
    dicttofindChange();
  } else {
    // A result tab of an earlier query shows that query again.
    TSearch* search = f->activesearch();
    // The search is run again only when the tab's query differs from the one the search last ran;
    // the host is then told, so it can follow.
    if (t.Kind == TTextFormatter::kSearchHits && !t.Text.empty() && search && search->querytext() != t.Text) {
      search->execute(*viewer2_->book(), t.Text);
      host_.searchrerun();
    }
    viewer2_->goline(t.TopLine == 0 ? 1 : t.TopLine, true);
  }
  btndb->setEnabled(true);
  // On a result tab the breadcrumb label shows the number of hits.
  if (f->FilterMode() == TTextFormatter::kSearchHits && f->activesearch())
    lblparents2->setText(QString::number(f->activesearch()->count()));
  else if (f->FilterMode() != TTextFormatter::kSearchHits && f->activesearch() &&
           viewer2_->showsImportedNotes())
    btndb->setEnabled(false);
  // The popup for no selection is offered only over the window's own book.
  viewer2_->setNoSelectionPopup(showsOwnBook() ? host_.noselectionpopup() : nullptr);
  host_.updatechecks();
}

void TReferArea::createtab(std::u16string_view caption, std::int32_t topline) {
  // Nothing is done before the tabs are built or while the second viewer has no book.
  if (tabs_.count() == 0 || !viewer2_ || !viewer2_->book()) return;
  // A place a link leads to is shown where it can be seen.
  if (!referShown()) showRefer(true);
  // A place that a tab already has for this book and top line selects that tab instead of adding a
  // duplicate.
  const int found = tabs_.FindJumpTab(viewer2_->book(), topline);
  if (found >= 0) {
    tabs_.Select(found);
    syncStrip();
    return;
  }
  AddTab(caption);
}

void TReferArea::keepTabState() {
  // Stores the place at most once per event-loop turn: a queued call clears tabKept_, so a
  // showSearchResult in the same turn does not store a place the search has already changed.
  if (tabKept_) return;
  tabs_.Changing(place());
  tabKept_ = true;
  QMetaObject::invokeMethod(
      this, [this] { tabKept_ = false; }, Qt::QueuedConnection);
}

void TReferArea::showSearchResult(std::u16string_view query) {
  if (!tabs_.valid(TReferTabs::kResultTab)) return;
  // The tab left keeps what it showed before the search changed it.
  if (!tabKept_) tabs_.Changing(place());
  tabKept_ = false;
  TTabData& t = tabs_.tab(TReferTabs::kResultTab);
  if (t.Text != query) {
    // Another query lists other lines: from its first hit, over the whole book.
    t.Text = std::u16string(query);
    t.TopLine = 1;
    // A LockLast of -1 clears the locked range.
    t.LockLast = -1;
  }
  tabs_.Enter(TReferTabs::kResultTab);
  tabReferChange();
}

bool TReferArea::cloneAllowed(bool exactlyFullText) const {
  const TTreeScheme* scheme = host_.referscheme();
  // Allowed only for a scheme whose spec starts with "*" and has at least one hit; exactlyFullText
  // also requires the spec to be exactly "*".
  if (!scheme || !scheme->spec.starts_with(u'*')) return false;
  if (exactlyFullText && scheme->spec != u"*") return false;
  return scheme->search.count() > 0;
}

void TReferArea::mCloneTabClick() {
  if (cloneAllowed(false)) CloneSearchTab();
}

void TReferArea::CloneSearchTab() {
  TSorvaneDB* own = host_.Db();
  if (!own || tabs_.count() == 0 || !viewer2_) return;
  const std::u16string text = host_.findtext();
  // A tab that already holds this text over the window's book is reused rather than duplicated.
  int taken = tabs_.FindTextTab(text, own);
  // The current tab stores its place before the cloned tab takes over the viewer.
  tabs_.Changing(place());
  if (taken < 0)
    taken = AddTab(text);
  else
    tabs_.Enter(taken);
  TTabData& t = tabs_.tab(taken);
  // The search runs over the window's book, whatever the second viewer showed.
  tabs_.SaveTabState(taken, {.book = own});
  t.TopLine = 1;
  t.ShowHits = 1;
  t.Kind = TTextFormatter::kSearchHits;
  t.Text = text;
  t.LockLast = -1;
  t.DbCaption = bookCaption(*own);
  RestoreTabState(t);
  viewer2_->UnlockRange();
  viewer2_->goline(t.TopLine, true);
  ShowTabControls();
  syncStrip();
}

void TReferArea::afterClose(TReferTabs::TClosed closed) {
  // When the current tab was closed, the tab that is now current is loaded into the viewer.
  if (closed.currentChanged)
    tabReferChange();
  else
    syncStrip();
  // The closed tabs' books go only now, once the second viewer shows another tab.
  closed.records.clear();
}

void TReferArea::CloseTab(int i) {
  // A negative i stands for the current tab.
  if (i < 0) i = tabs_.current();
  TReferTabs::TClosed closed = tabs_.CloseTab(i);
  // Nothing follows when no tab was closed.
  if (!closed.records.empty()) afterClose(std::move(closed));
}

void TReferArea::CloseTabsFrom(int i) {
  if (i < 0) i = tabs_.current();
  // Checks the larger of i and kFixedTabs, so at least one closable tab must exist before the
  // person is asked anything.
  if (!tabs_.valid(std::max(i, TReferTabs::kFixedTabs))) return;
  // Confirmation is asked only when there is a desktop whose dialogs can ask.
  if (desktop_ && !desktop_->Dialogs().confirm(this, translated(u"Confirm"), translated(u"closealltab")))
    return;
  TReferTabs::TClosed closed = tabs_.CloseFrom(i);
  if (!closed.records.empty()) afterClose(std::move(closed));
}

void TReferArea::PrevReferTab() {
  const int target = tabs_.PrevTab();
  if (target >= 0) SelectTab(target);
}

void TReferArea::NextReferTab() {
  const int target = tabs_.NextTab();
  if (target >= 0) SelectTab(target);
}

void TReferArea::followNode(std::int32_t start, std::int32_t end, std::int32_t line, bool lock) {
  const int i = tabs_.current();
  // Only a result tab that shows the window's own book follows the node.
  if (!tabs_.valid(i) || tabs_.tab(i).Kind != TTextFormatter::kSearchHits || !showsOwnBook()) return;
  // Locks only when asked to and when the node has an end past 0.
  if (lock && end > 0) viewer2_->LockRangeByOffset(start, end);
  viewer2_->setHotLine(line);
  viewer2_->goline(std::max(1, line - 1));
}

void TReferArea::setTabMenu(QMenu& menu) {
  tabMenu_ = &menu;
}

void TReferArea::tabReferContextPopup(const QPoint& at) {
  // tabAt gives -1 when no tab is under the pointer; menuTabClosable and menuTabClonable read this
  // later.
  menuTab_ = tabRefer->tabAt(at);
  if (tabMenu_) tabMenu_->popup(tabRefer->mapToGlobal(at));
}

bool TReferArea::menuTabClosable() const {
  return TReferTabs::closable(menuTab_) && tabs_.valid(menuTab_);
}

bool TReferArea::menuTabClonable() const {
  // Cloning is offered only from the result tab, and only for a scheme whose spec is exactly "*".
  return menuTab_ == TReferTabs::kResultTab && cloneAllowed(true);
}

void TReferArea::btndbClick() {
  const int i = tabs_.current();
  // The tabs of the notes: the button clears every note of the tab's kind.
  if (i > TReferTabs::kResultTab && i < TReferTabs::kDictionaryTab) {
    host_.askclearnotes(fixedTabs()[std::size_t(i)].kind);
    return;
  }
  // Any other tab opens the second viewer's book in a window at its top line, which must be 1 or
  // more.
  if (!viewer2_ || !viewer2_->book() || viewer2_->topline() < 1) return;
  host_.showinwindow(*viewer2_->book(), viewer2_->topline());
}

void TReferArea::syncStrip() {
  // Signals are blocked so that matching the strip never calls SelectTab back. Extra tabs are
  // removed from the end, missing ones appended, and changed captions rewritten.
  const QSignalBlocker blocker(tabRefer);
  while (tabRefer->count() > tabs_.count()) tabRefer->removeTab(tabRefer->count() - 1);
  for (int i = 0; i < tabs_.count(); ++i) {
    const QString caption = qtext(tabs_.tab(i).Caption);
    if (i >= tabRefer->count())
      tabRefer->addTab(caption);
    else if (tabRefer->tabText(i) != caption)
      tabRefer->setTabText(i, caption);
  }
  if (tabs_.valid(TReferTabs::kDictionaryTab))
    tabRefer->setTabVisible(TReferTabs::kDictionaryTab, tabs_.dictionaryShown());
  if (tabs_.valid(tabs_.current())) tabRefer->setCurrentIndex(tabs_.current());
  // A strip that got its tabs while hidden has not told the layout its height yet.
  tabRefer->updateGeometry();
  // The close buttons apply only to tabs past the fixed ones.
  const bool closable = tabs_.current() >= TReferTabs::kFixedTabs;
  btnclosetab->setVisible(closable);
  btnclosealltab->setVisible(closable);
}

// ---- The bar between the viewers ----

void TReferArea::setviewer2(std::int32_t which) {
  // 1 shows the dictionary controls, 2 the tab controls, and any other value changes nothing.
  if (which == 1)
    ShowDictControls();
  else if (which == 2)
    ShowTabControls();
}

void TReferArea::ShowDictControls() {
  // Without dictionaries neither the controls nor the current tab change.
  if (!hasDictionaries()) return;
  for (QWidget* part : {static_cast<QWidget*>(cbDict), static_cast<QWidget*>(DictMatchType),
                        static_cast<QWidget*>(dicttofind)})
    part->show();
  lblparents2->hide();
  btndb->hide();
  tabs_.Select(TReferTabs::kDictionaryTab);
  syncStrip();
}

void TReferArea::ShowTabControls() {
  for (QWidget* part : {static_cast<QWidget*>(cbDict), static_cast<QWidget*>(DictMatchType),
                        static_cast<QWidget*>(dicttofind)})
    part->hide();
  lblparents2->show();
  btndb->show();
}

// ---- The dictionary ----

bool TReferArea::hasDictionaries() const {
  return desktop_ && desktop_->dictionaryFiles().GetCount() > 0;
}

bool TReferArea::showDictionary() {
  // Returns whether the second viewer now shows the dictionary chosen in cbDict.
  const int index = cbDict->currentIndex();
  if (!desktop_ || index < 0 || index >= desktop_->dictionaryFiles().GetCount()) return false;
  const std::filesystem::path file = TextToPath(desktop_->dictionaryFiles().Get(index));
  TSorvaneDB* shown = viewer2_->book();
  std::error_code ec;
  // A book the viewer already shows is taken as that dictionary when equivalent says so; an error
  // counts as a different file.
  if (shown && std::filesystem::equivalent(shown->filename(), file, ec)) {
    // Holding the shown book in dictbook_ keeps it open for the dictionary tab.
    if (dictbook_.get() != shown) dictbook_ = TBookRef::Hold(shown);
    return true;
  }
  TBookRef opened;
  try {
    opened = TBookRef::Open(file);
  } catch (const EEngineError& error) {
    // An engine error is reported and leaves the viewer's book as it was.
    ReportError(this, error);
    return false;
  }
  if (!opened) return false;
  viewer2_->setdoc(*opened.get());
  // The dictionary opened before goes, unless a tab still shows it.
  dictbook_ = std::move(opened);
  return true;
}

void TReferArea::dicttofindChange() {
  if (!tabs_.valid(TReferTabs::kDictionaryTab) || !viewer2_ || cbDict->currentIndex() < 0) return;
  // Looked up under the dictionary tab: the tab left keeps what it showed.
  if (tabs_.current() != TReferTabs::kDictionaryTab) {
    tabs_.Changing(place());
    tabs_.Select(TReferTabs::kDictionaryTab);
  }
  if (!showDictionary()) return;
  TTextFormatter& f = *viewer2_->formatter();
  TSorvaneDB& dictionary = *viewer2_->book();
  std::vector<TSchemeEntry> schemes;
  // Collects the formatter's tree schemes for DictionaryScheme to choose from.
  for (std::int32_t i = 0; i < f.treeschemecount(); ++i)
    schemes.push_back({f.treescheme(i), f.treescheme(i)->spec});
  TSearchScheme* scheme = DictionaryScheme(schemes);
  viewer2_->UnlockRange();
  f.setExcerptMode(false);
  f.setactivescheme(scheme);
  // With no suitable scheme the viewer is left showing the dictionary unfiltered, with no active
  // scheme.
  if (!scheme) {
    ShowDictControls();
    return;
  }
  const std::u16string query = dicttofind->currentText().toStdU16String();
  LookUpDictionary(*scheme, dictionary, DictMatchType->currentIndex(), query);
  // Any count other than exactly one result adds no tab.
  if (scheme->results.getcount() != 1) {
    viewer2_->goline(-1, true);
    ShowDictControls();
    return;
  }
  // The single hit's tag reference is resolved to a text offset, and that offset to a line.
  const std::int32_t line = dictionary.text().linebyvoff(dictionary.resolvetagref(scheme->results.get(0)));
  viewer2_->setHotLine(line);
  viewer2_->goline(std::max(1, line - 1), true);
  // The entry is kept in a tab of its own, once per word and dictionary.
  if (tabs_.FindTextTab(query, &dictionary) < 0) {
    TTabData& t = tabs_.tab(AddTab(query));
    t.Text = query;
    t.DbCaption = bookCaption(dictionary);
  }
  ShowDictControls();
}

void TReferArea::FindDictionary(const QString& text) {
  if (!hasDictionaries()) return;
  {
    // The text is set with signals blocked, so the look-up runs exactly once, here, even when the
    // text stays the same.
    const QSignalBlocker blocker(dicttofind);
    dicttofind->setEditText(text);
  }
  dicttofindChange();
}

// ---- Heights ----

bool TReferArea::referShown() const {
  // Uses isHidden rather than isVisible, so this holds even while the window itself is not shown
  // yet.
  return !refer_->isHidden();
}

int TReferArea::barHeight() const {
  // The panel's height that is not the second viewer: the bar plus the tab strip.
  return bar_->sizeHint().height() + tabRefer->sizeHint().height();
}

void TReferArea::showRefer(bool shown) {
  if (shown == referShown()) return;
  // The height is saved before the panel hides, since a hidden viewer's height cannot be read
  // afterwards.
  if (!shown) {
    savedHeight_ = savedHeight();
    refer_->hide();
    return;
  }
  refer_->show();
  // The stored height is applied only once the panel is visible and laid out.
  heightPending_ = true;
  applyPendingHeight();
}

int TReferArea::savedHeight() const {
  // Laid out and shown, the second viewer's own height; otherwise the one it had when last shown.
  if (referShown() && viewer2_ && viewer2_->isVisible() && !heightPending_) return viewer2_->height();
  return savedHeight_;
}

void TReferArea::setSavedHeight(int height) {
  savedHeight_ = height;
  heightPending_ = true;
  applyPendingHeight();
}

void TReferArea::applyPendingHeight() {
  // Waits while the area is not visible, so resizeEvent and showEvent try again later.
  if (!heightPending_ || !referShown() || !viewer2_ || !isVisible()) return;
  const int extras = barHeight();
  // For example, a splitter 600 high with a 5-pixel handle and 60 pixels of bar and strip gives
  // 535 for both viewers.
  const int viewers = splitter_->height() - splitter_->handleWidth() - extras;
  // With no room the height stays pending for a later try.
  if (viewers <= 0) return;
  const int second = SecondViewerHeight(savedHeight_, viewers);
  // The panel gets the second viewer's height plus the bar and strip; the main viewer gets the
  // rest.
  splitter_->setSizes({std::max(0, viewers - second), second + extras});
  savedHeight_ = second;
  heightPending_ = false;
}

void TReferArea::split(TSplit which) {
  if (!referShown() || !viewer2_) return;
  const int total = splitter_->height() - splitter_->handleWidth();
  // SplitMainHeight chooses the main viewer's height from the preset, the splitter's height and
  // the bar's height.
  const int main = SplitMainHeight(which, splitter_->height(), bar_->sizeHint().height());
  splitter_->setSizes({main, std::max(0, total - main)});
  // The saved height is what is left for the second viewer once the bar and strip are taken off.
  savedHeight_ = std::max(0, total - main - barHeight());
}

void TReferArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A stored height waits for the first size at which the viewers fit.
  applyPendingHeight();
}

void TReferArea::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A stored height set while the area was hidden is applied once it shows.
  applyPendingHeight();
}

}  // namespace sorvane

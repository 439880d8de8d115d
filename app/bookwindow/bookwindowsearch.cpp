/*
 * Runs the left pane of a book window: a tab for each tree scheme of the main viewer's formatter,
 * up to kMaxPages - 1, each holding a search panel and either a contents tree or a result grid,
 * then a context page. pagePanels_ and pageContents_ are indexed by tab index, filled by
 * BuildPages and cleared by FreePages; ActivePanel, ActiveTree and ActiveGrid read them at the
 * current tab. Text typed in the find box runs the active panel's search through RunSearch, and
 * the panel reports back through SearchFinished, which brings the grid, the tree's counts, the
 * viewers, the refer tabs and the window title up to date. The find histories and the panels'
 * match types are read from the book's settings file when the pages are built and written back by
 * WriteSettings.
 */
#include "app/bookwindow/bookwindowsearch.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/bookwindow/bookwindowcontents.h"
#include "app/bookwindow/bookwindowhost.h"
#include "app/bookwindow/bookwindowparts.h"
#include "app/bookwindow/bookwindowviewers.h"
#include "app/bookwindow/contentstree.h"
#include "app/common/booksettings.h"
#include "app/common/errorguard.h"
#include "app/refer/referarea.h"
#include "app/search/contextpanel.h"
#include "app/search/resultgrid.h"
#include "app/search/resultlists.h"
#include "app/search/resultmodels.h"
#include "app/search/searchpanel.h"
#include "app/search/searchpanelrules.h"
#include "engine/multilingual.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
#include "render/frmccgfind.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

constexpr std::u16string_view kContextPageCaption = u"詞形";

// A tree page shows a contents tree; token, topic and range schemes show result lists instead.
bool isTreeScheme(const TTreeScheme& scheme) {
  // An empty spec gives u'\0', which is neither marker, so a scheme with no spec and no ranges
  // counts as a tree scheme.
  const char16_t kind = scheme.spec.empty() ? u'\0' : scheme.spec[0];
  return kind != u'~' && kind != u'^' && scheme.rangeids.getcount() == 0;
}

std::u16string nowText() {
  // Local time, e.g. "2024-03-05 14:07:09", heads exported lists.
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdU16String();
}

}  // namespace

TBookWindowSearch::TBookWindowSearch(TBookWindowCore& window, QWidget& widget,
                                     const TSearchPaneWidgets& widgets, TResultLists& lists,
                                     TBookWindowHost* desktop)
    : window_(window), widget_(widget), widgets_(widgets), lists_(lists), desktop_(desktop) {
  QComboBox& findBox = widgets_.findBox;
  // The page follows the type box; index -1, sent when the box is cleared, and indexes past the
  // last tab are ignored.
  QObject::connect(&widgets_.typeBox, &QComboBox::currentIndexChanged, &widget_, [this](int index) {
    Guarded(&widget_, [&] {
      if (index >= 0 && index < widgets_.pages.count()) widgets_.pages.setCurrentIndex(index);
    });
  });
  // Every edit of the find box searches at once on the active page; text set through
  // SetFindBoxText does not come here.
  QObject::connect(&findBox, &QComboBox::editTextChanged, &widget_, [this] { runFindBox(); });
  // Return first records the text in the history, then copies the search into a new refer tab.
  QObject::connect(findBox.lineEdit(), &QLineEdit::returnPressed, &widget_, [this] {
    AddFindHistory(&widgets_.findBox);
    Guarded(&widget_, [this] { CloneSearch(); });
  });
  QObject::connect(widgets_.dictionaryBox.lineEdit(), &QLineEdit::returnPressed, &widget_,
                   [this] { AddFindHistory(&widgets_.dictionaryBox); });
  // pageChanged sets the type box back with its signals blocked, so the two connections do not
  // call each other in a loop.
  QObject::connect(&widgets_.pages, &QTabWidget::currentChanged, &widget_,
                   [this](int index) { Guarded(&widget_, [&] { pageChanged(index); }); });
}

TSorvaneDB* TBookWindowSearch::Db() const {
  return window_.Db();
}

// ---- The pages ----

void TBookWindowSearch::BuildPages(const TBookViewSettings& settings) {
  // The main viewer must already have a formatter.
  TTextFormatter& main = *window_.Viewers().Main().formatter();
  // One slot of the page arrays is kept for the context page; schemes past kMaxPages - 1 get no
  // tab.
  const std::int32_t schemes = std::min(main.treeschemecount(), kMaxPages - 1);
  const TMemIniFile* ini = window_.BookIni();
  // Without a settings file, or without a treefont key in the view section, the trees use
  // "tahoma".
  treeFont_ =
      QString::fromStdU16String(ini ? ini->ReadString(kViewSection, u"treefont", u"tahoma") : u"tahoma");
  treeFontSize_ = settings.treefontsize;
  for (std::int32_t i = 0; i < schemes; ++i) {
    TTreeScheme& scheme = *main.treescheme(i);
    // The first scheme is the active one until ShowPage picks the saved page.
    if (i == 0) SetActiveScheme(&scheme);
    auto* page = new QWidget;
    widgets_.pages.addTab(page, QString::fromStdU16String(scheme.caption));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Page numbers are 1-based, so scheme i gets panel name number i + 1 and array slot i.
    if (TFrmSearch* panel = CreateSearchPanel(scheme, page, i + 1)) layout->addWidget(panel);
    if (isTreeScheme(scheme)) {
      QTreeView& tree = window_.Contents().CreateTree(scheme, *page, i, treeFont_, treeFontSize_);
      if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) layout->addWidget(&tree, 1);
      // Slot i matches tab i only because the pages start from no tabs, as FreePages leaves them.
      pageContents_[std::size_t(i)] = &tree;
    } else
      createResultGrid(scheme, page, i);
  }
  createContextPage();
  readFindHistories();
  // Integer division: with fontsize 16 a treefontsize of 12 makes the grids start small; with
  // fontsize 15 only 11 does.
  smallTreeFont_ = settings.fontsize * 3 / 4 == settings.treefontsize;
  ApplyGridFontSize();
}

void TBookWindowSearch::ShowPage(const TBookViewSettings& settings) {
  // A reloaded book starts its list afresh.
  QComboBox& types = widgets_.typeBox;
  // Clearing sends index -1, which the connected handler ignores.
  types.clear();
  const TTextFormatter& main = *window_.Viewers().Main().formatter();
  for (std::int32_t i = 0; i < main.treeschemecount(); ++i)
    types.addItem(QString::fromStdU16String(main.treescheme(i)->caption));
  // Choosing type 0 switches to page 0 through the connection; a saved page above 0 then takes
  // over.
  types.setCurrentIndex(types.count() > 0 ? 0 : -1);
  if (settings.pageindex > 0 && settings.pageindex < widgets_.pages.count())
    widgets_.pages.setCurrentIndex(settings.pageindex);
  // After the switches, the scheme the main formatter holds is given to the second viewer too when
  // it shows this book.
  SetActiveScheme(window_.Viewers().Main().formatter()->activescheme());
}

// page must already be a tab: indexOf gives -1 otherwise, and the grid's slot would be read far
// past the array.
TResultGrid* TBookWindowSearch::createGrid(QWidget* page, bool withHeader) {
  TResultGrid* grid = lists_.CreateGrid(page, withHeader, treeFont_, treeFontSize_);
  const int index = widgets_.pages.indexOf(page);
  // Tab 0 gives "grid1".
  grid->setObjectName(QStringLiteral("grid%1").arg(index + 1));
  if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) layout->addWidget(grid, 1);
  pageContents_[std::size_t(index)] = grid;
  return grid;
}

// A token table ("~") lists tokens, a topic table ("^") topics, a scheme with ranges its hits per range.
void TBookWindowSearch::createResultGrid(TTreeScheme& scheme, QWidget* page, int index) {
  const char16_t kind = scheme.spec.empty() ? u'\0' : scheme.spec[0];
  if (kind == u'~') {
    lists_.HookTokenGrid(*createGrid(page, false), scheme);
  } else if (kind == u'^') {
    lists_.HookTopicGrid(*createGrid(page, false), scheme);
  } else {
    // The scope grid takes the main formatter's conversion mode before it is hooked.
    lists_.setConversionMode(window_.Viewers().Main().formatter()->convmode());
    // The page's panel is already in pagePanels_, since BuildPages creates the panel before the
    // grid.
    lists_.HookScopeGrid(*createGrid(page, true), scheme, pagePanels_[std::size_t(index)]);
  }
}

void TBookWindowSearch::createContextPage() {
  auto* page = new QWidget;
  widgets_.pages.addTab(page, qtext(kContextPageCaption));
  const int index = widgets_.pages.indexOf(page);
  // When the scheme pages fill every slot, the context tab stays empty and nothing is hooked, so
  // no slot past the arrays' end is written.
  if (index >= kMaxPages) return;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = new TFrmContext(*this, &widgets_.findBox, page);
  // The context panel works on the first tree scheme.
  panel->setScheme(window_.Viewers().Main().formatter()->treescheme(0));
  panel->setObjectName(QString::fromStdU16String(std::u16string(kContextPanelName)));
  contextPanel_ = panel;
  // The panel's texts are set in the current language before it is shown.
  panel->languagechanged();
  layout->addWidget(panel);
  pagePanels_[std::size_t(index)] = panel;
  lists_.HookContextGrid(*createGrid(page, true), *panel);
}

TFrmSearch* TBookWindowSearch::CreateSearchPanel(TTreeScheme& scheme, QWidget* page,
                                                 std::int32_t pageNumber) {
  const TPanelChoice choice = ChooseSearchPanel(scheme.spec);
  QComboBox* findBox = &widgets_.findBox;
  TFrmSearch* panel = nullptr;
  switch (choice.kind) {
    case TPanelKind::Fulltext:
      panel = new TfrmFulltext(*this, findBox, page);
      break;
    case TPanelKind::Dict:
      panel = new TfrmDict(*this, findBox, page);
      break;
    case TPanelKind::Token:
      panel = new TFrmToken(*this, findBox, page);
      break;
    case TPanelKind::Topic:
      panel = new TFrmTopic(*this, findBox, page);
      break;
    case TPanelKind::Key:
      panel = new TFrmKey(*this, page);
      break;
    case TPanelKind::Null:
      panel = new TFrmNull(*this, findBox, page);
      break;
  }
  // A choice that ranks by hit count sets the scheme's mode before the panel takes the scheme.
  if (choice.byHitCount) scheme.mode = TSearchScheme::kByCount;
  panel->setScheme(&scheme);
  panel->setObjectName(QString::fromStdU16String(SearchPanelName(pageNumber)));
  panel->setVisible(!choice.hidden);
  panel->languagechanged();
  auto* matching = qobject_cast<TFrmMatchSearch*>(panel);
  const TMemIniFile* ini = window_.BookIni();
  // A match type kept in the section named after the panel is restored; panels without one keep
  // their default.
  if (matching && ini)
    if (const auto kept = ReadMatchType(*ini, SearchPanelName(pageNumber))) matching->setMatchType(*kept);
  pagePanels_[std::size_t(pageNumber - 1)] = panel;
  return panel;
}

void TBookWindowSearch::FreePages() {
  QTabWidget& pages = widgets_.pages;
  // With the tab widget's signals blocked, removing tabs does not reach pageChanged with
  // half-freed pages.
  const QSignalBlocker blocker(&pages);
  // The result lists let go of their grids before the pages that own the grids are deleted.
  lists_.clear();
  // Removing from the last tab keeps the indexes of the tabs still to go unchanged.
  while (pages.count() > 0) {
    QWidget* page = pages.widget(pages.count() - 1);
    pages.removeTab(pages.count() - 1);
    delete page;
  }
  pageContents_.fill(nullptr);
  pagePanels_.fill(nullptr);
  window_.Contents().Clear();
}

void TBookWindowSearch::LanguageChanged() {
  for (TFrmSearch* panel : pagePanels_)
    if (panel) panel->languagechanged();
}

void TBookWindowSearch::CollectSettings(TBookViewSettings& settings) const {
  // With no tabs, index -1 is saved as 0.
  settings.pageindex = std::max(0, widgets_.pages.currentIndex());
  const QTreeView* tree = ActiveTree();
  const TResultGrid* grid = ActiveGrid();
  // A tree page gives the tree's font family, a grid page the grid's, any other page an empty
  // name.
  settings.treefont = tree   ? tree->font().family().toStdU16String()
                      : grid ? grid->font().family().toStdU16String()
                             : std::u16string();
}

// ---- The find boxes' histories and the match types ----

void TBookWindowSearch::readFindHistories() {
  const TMemIniFile* ini = window_.BookIni();
  if (!ini) return;
  const auto fill = [](QComboBox& box, const std::vector<std::u16string>& lines) {
    // Filling a box keeps its typed text and does not start a search.
    const QSignalBlocker blocker(&box);
    const QString text = box.currentText();
    box.clear();
    for (const std::u16string& line : lines) box.addItem(QString::fromStdU16String(line));
    box.setEditText(text);
  };
  // Every full-text panel keeps the same two histories; the last one read wins.
  for (const TFrmSearch* panel : pagePanels_) {
    if (!qobject_cast<const TfrmFulltext*>(panel)) continue;
    const std::u16string section = panel->objectName().toStdU16String();
    // A missing history key leaves that box's items as they are.
    if (const auto lines = ReadFindHistory(*ini, section, kFindHistoryKey)) fill(widgets_.findBox, *lines);
    if (const auto lines = ReadFindHistory(*ini, section, kDictHistoryKey))
      fill(widgets_.dictionaryBox, *lines);
  }
}

void TBookWindowSearch::WriteSettings(TMemIniFile& ini) const {
  // Each list panel's match type goes to its section of the book's settings file.
  for (const TFrmSearch* panel : pagePanels_)
    if (const auto* matching = qobject_cast<const TFrmMatchSearch*>(panel))
      WriteMatchType(ini, panel->objectName().toStdU16String(), matching->matchType());
  if (!findHistoryChanged_) return;
  const auto itemsOf = [](const QComboBox& box) {
    std::vector<std::u16string> lines;
    for (int i = 0; i < box.count(); ++i) lines.push_back(box.itemText(i).toStdU16String());
    return lines;
  };
  const std::vector<std::u16string> finds = itemsOf(widgets_.findBox);
  const std::vector<std::u16string> dicts = itemsOf(widgets_.dictionaryBox);
  // Each full-text panel's section gets the same two lists, matching how they are read back.
  for (const TFrmSearch* panel : pagePanels_) {
    if (!qobject_cast<const TfrmFulltext*>(panel)) continue;
    const std::u16string section = panel->objectName().toStdU16String();
    WriteFindHistory(ini, section, kFindHistoryKey, finds);
    WriteFindHistory(ini, section, kDictHistoryKey, dicts);
  }
}

void TBookWindowSearch::AddFindHistory(QComboBox* box) {
  // Blank text adds nothing.
  const QString text = box->currentText().trimmed();
  if (text.isEmpty()) return;
  const QSignalBlocker blocker(box);
  const int at = box->findText(text);
  // A text already listed moves to the front: with [a, b, c], entering b gives [b, a, c].
  if (at >= 0) box->removeItem(at);
  box->insertItem(0, text);
  box->setEditText(text);
  // The cursor goes to the end of the restored text.
  if (box->lineEdit()) box->lineEdit()->setCursorPosition(int(text.size()));
  findHistoryChanged_ = true;
}

// ---- The find box ----

void TBookWindowSearch::SetFindText(const QString& text) {
  // findText_ is set before the box so that the search run below sees both agree.
  findText_ = text;
  SetFindBoxText(widgets_.findBox, text);
  // The box took the text without its signal, so the search is run here exactly once.
  runFindBox();
  widgets_.findBox.setFocus();
}

void TBookWindowSearch::runFindBox() {
  // Without an active panel nothing is searched.
  if (TFrmSearch* panel = ActivePanel()) RunSearch([panel] { panel->editTofindChange(); });
}

void TBookWindowSearch::GoToFind() {
  QComboBox& findBox = widgets_.findBox;
  // Platforms that cannot move the pointer leave it where it is; the box takes the focus either way.
  QCursor::setPos(findBox.mapToGlobal(QPoint(std::max(0, findBox.width() - 22), 12)));
  findBox.setFocus();
  TTextViewer& viewer = window_.Viewers().Main();
  std::u16string selected;
  // At most kMaxFindSelection characters of the main viewer's selection are taken; no selection,
  // or none that can be read, leaves the find box as it is.
  if (!viewer.hasselection() || !viewer.selectedtext(kMaxFindSelection, false, selected)) return;
  // Markup is stripped before trimming, so a selection of only tags and spaces does nothing.
  const QString text = QString::fromStdU16String(StripTags(selected)).trimmed();
  if (text.isEmpty()) return;
  SetFindText(text);
  CloneSearch();
}

void TBookWindowSearch::CloneSearch() {
  widgets_.refer.mCloneTabClick();
}

void TBookWindowSearch::ReplaceFindText(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  // Without a panel the text only goes into the box; the search its change starts finds no panel
  // and does nothing.
  if (!panel) {
    widgets_.findBox.setEditText(qtext(text));
    return;
  }
  // The panel replaces its find text and searches, then the search is copied into a new refer tab;
  // appending below opens no tab.
  RunSearch([panel, text] { panel->replacetofind(text); });
  CloneSearch();
}

void TBookWindowSearch::AppendFindText(std::u16string_view text) {
  TFrmSearch* panel = ActivePanel();
  if (!panel) {
    widgets_.findBox.setEditText(widgets_.findBox.currentText() + qtext(text));
    return;
  }
  RunSearch([panel, text] { panel->appendtofind(text); });
}

// ---- The active page ----

TFrmSearch* TBookWindowSearch::ActivePanel() const {
  const int page = widgets_.pages.currentIndex();
  // Indexes outside the page arrays, such as -1 with no tabs, give no panel.
  if (page < 0 || page >= kMaxPages) return nullptr;
  return pagePanels_[std::size_t(page)];
}

QTreeView* TBookWindowSearch::ActiveTree() const {
  const int page = widgets_.pages.currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return qobject_cast<QTreeView*>(pageContents_[std::size_t(page)]);
}

TContentsModel* TBookWindowSearch::ActiveTreeModel() const {
  QTreeView* tree = ActiveTree();
  // Null unless the current tab holds a tree whose model is a TContentsModel.
  return tree ? qobject_cast<TContentsModel*>(tree->model()) : nullptr;
}

TResultGrid* TBookWindowSearch::ActiveGrid() const {
  const int page = widgets_.pages.currentIndex();
  if (page < 0 || page >= kMaxPages) return nullptr;
  return gridOf(page);
}

TResultGrid* TBookWindowSearch::gridOf(int page) const {
  // page must lie in 0 to kMaxPages - 1; every caller checks this or takes it from panelPage.
  return qobject_cast<TResultGrid*>(pageContents_[std::size_t(page)]);
}

void TBookWindowSearch::SetActiveScheme(TSearchScheme* scheme) {
  TBookWindowViewers& viewers = window_.Viewers();
  if (TTextFormatter* main = viewers.Main().formatter()) main->setactivescheme(scheme);
  // A second viewer showing another book (a dictionary) keeps that book's search.
  TTextViewer& second = viewers.Second();
  if (second.formatter() && second.book() == window_.Db()) second.formatter()->setactivescheme(scheme);
}

void TBookWindowSearch::SelectPage(int step) {
  QTabWidget& pages = widgets_.pages;
  const int count = pages.count();
  if (count == 0) return;
  // Wraps both ways: with 5 tabs, step 1 from tab 4 gives (5 % 5 + 5) % 5 = 0, and step -1 from
  // tab 0 gives (-1 % 5 + 5) % 5 = 4; no current tab counts as tab 0.
  pages.setCurrentIndex(((std::max(0, pages.currentIndex()) + step) % count + count) % count);
}

void TBookWindowSearch::pageChanged(int index) {
  TTextFormatter* main = window_.Viewers().Main().formatter();
  // Tab indexes at or past the scheme count, as the context page's is when every scheme has a tab,
  // return here and keep the active scheme.
  if (!main || index < 0 || index >= main->treeschemecount()) return;
  if (index < widgets_.typeBox.count()) {
    // The type box follows the page without sending its own change back to the tab widget.
    const QSignalBlocker blocker(&widgets_.typeBox);
    widgets_.typeBox.setCurrentIndex(index);
  }
  SetActiveScheme(main->treescheme(index));
  window_.Viewers().Refresh();
  // The find box's text is searched on the new page at once; the panel's search reports its outcome, which
  // brings the page's result list up to date.
  runFindBox();
}

// ---- Searches ----

void TBookWindowSearch::RunSearch(const std::function<void()>& run) {
  // The pages of the book file and its pair index that the last search and its views read are let go
  // first: a window in which many queries are typed would otherwise come to hold most of both files.
  if (TSorvaneDB* book = window_.Db()) book->releasepages();
  Guarded(&widget_, run);
}

// The title is reset to the book's plain title first, so every early return leaves no stale
// outcome in it.
void TBookWindowSearch::SearchFinished(bool resetRows) {
  const TSorvaneDB* book = window_.Db();
  const QString title = QString::fromStdU16String(book ? book->title() : std::u16string());
  widget_.setWindowTitle(title);
  TFrmSearch* panel = ActivePanel();
  if (!panel || !panel->search()) return;
  const TSearch& search = *panel->search();
  TContentsModel* model = ActiveTreeModel();
  TBookWindowViewers& viewers = window_.Viewers();
  // Only a full-text panel on a tree page takes this path.
  if (model && !search.hasterms() && qobject_cast<TfrmFulltext*>(panel)) {
    // A cleared search: the tree shows its nodes without counts again, the pages their text without hits.
    model->refreshHits();
    viewers.Refresh();
    return;
  }
  TResultGrid* grid = ActiveGrid();
  if (grid) lists_.ResultsChanged(*grid, resetRows);
  // A grid page of a list scheme reports its result count against the search's count; other pages
  // report hits, and only when the search has terms.
  if (grid && panel->scheme() && !isTreeScheme(*panel->scheme()))
    statusText_ = qtext(ListOutcome(panel->scheme()->results.getcount(), search.count(),
                                    TranslateStr(u"found_matchs"), TranslateStr(u"not_found")));
  else if (search.hasterms())
    statusText_ = QString::fromStdU16String(
        HitOutcome(search.count(), TranslateStr(u"found_hits"), TranslateStr(u"not_found")));
  // A large tree is counted while the window is idle, the rows shown first.
  if (model) model->refreshHitsWhenIdle();
  widgets_.refer.keepTabState();
  viewers.Main().UnlockRange();
  viewers.Second().UnlockRange();
  // The pages are filled again, so that the new hits are marked where the viewers stand.
  viewers.Refresh();
  // The second viewer lists the search's hits.
  widgets_.refer.showSearchResult(search.querytext());
  // Seconds from the panel's start time to now are shown with the outcome in the title.
  const double seconds = ElapsedSeconds(panel->startTime(), std::chrono::steady_clock::now());
  widget_.setWindowTitle(QString::fromStdU16String(OutcomeCaption(
      title.toStdU16String(), seconds, TranslateStr(u"seconds"), statusText_.toStdU16String())));
}

// ---- What the search panels ask ----

void TBookWindowSearch::UnlockViewer2() {
  // The refer tab's state is kept before the second viewer lets its range go.
  widgets_.refer.keepTabState();
  window_.Viewers().Second().UnlockRange();
}

std::int32_t TBookWindowSearch::MainAncestor() const {
  const TTextFormatter* main = window_.Viewers().Main().formatter();
  // The first ancestor of the main viewer's page, or 0 with no formatter or no ancestors.
  if (!main || main->ancestors().empty()) return 0;
  return main->ancestors().front();
}

void TBookWindowSearch::GoDocNode(std::int32_t ref) {
  if (window_.Db()) window_.Viewers().Main().godocnode(ref, 0);
}

void TBookWindowSearch::RefreshMainViewer() {
  if (window_.Db()) window_.Viewers().Main().parainvalidate();
}

int TBookWindowSearch::panelPage(const TFrmSearch& panel) const {
  const auto at = std::find(pagePanels_.begin(), pagePanels_.end(), &panel);
  // -1 for a panel that belongs to no page.
  return at == pagePanels_.end() ? -1 : int(at - pagePanels_.begin());
}

// A contents tree keeps its own nodes: they stand for the book's parts, not for the results, and show the
// hits under each of them. The grid's rows come from the page's results, however many the panel counted;
// the search's outcome has usually taken them already.
void TBookWindowSearch::SetResultCount(const TFrmSearch& panel, std::int32_t) {
  const int page = panelPage(panel);
  if (page < 0) return;
  if (TResultGrid* grid = gridOf(page)) lists_.ResultsChanged(*grid, false);
}

void TBookWindowSearch::ShowFirstResult(const TFrmSearch& panel) {
  const int page = panelPage(panel);
  if (page < 0) return;
  // A tree page selects its first node; a grid page shows its first result.
  auto* tree = qobject_cast<QTreeView*>(pageContents_[std::size_t(page)]);
  if (!tree) {
    if (TResultGrid* grid = gridOf(page)) lists_.ShowFirstResult(*grid);
    return;
  }
  window_.Contents().SelectFirst(*tree);
}

const TComponentTable* TBookWindowSearch::ComponentTable() const {
  // Null without a desktop.
  return desktop_ ? desktop_->CharFinder().componenttable() : nullptr;
}

void TBookWindowSearch::ShowStatus(const QString& text) {
  widgets_.status.setText(text);
}

// ---- The contents trees ----

void TBookWindowSearch::ResetView() {
  if (!window_.Db()) return;
  TTextViewer& main = window_.Viewers().Main();
  TTextViewer& second = window_.Viewers().Second();
  if (ActiveTree()) {
    window_.Contents().TreeToRoot();
    main.UnlockRange();
    if (second.book() == window_.Db()) second.UnlockRange();
    main.goline(2, true);
    return;
  }
  main.UnlockRange();
  main.goline(1, true);
  second.UnlockRange();
  widgets_.refer.SelectTab(TReferTabs::kResultTab);
}

// ---- Exports ----

void TBookWindowSearch::ExportTree(const std::filesystem::path& file) {
  TContentsModel* model = ActiveTreeModel();
  const TTextFormatter* main = window_.Viewers().Main().formatter();
  // The scheme is taken by the current tab's index, so only a tree page, which has a model, gets
  // past the check below.
  const TTreeScheme* scheme = main ? main->treescheme(widgets_.pages.currentIndex()) : nullptr;
  if (!model || !scheme) return;
  const TSearch& search = scheme->search;
  TWideStringList lines;
  lines.Add(u"<PRE>");
  lines.Add(TranslateStr(u"criteria") + search.querytext());
  lines.Add(TranslateStr(u"search_distance") + u":" + IntToStr(search.wildcardgap()));
  lines.Add(TranslateStr(u"total_match") + IntToStr(search.count()));
  lines.Add(nowText());
  model->ExportLines(lines);
  lines.SaveToFile(file);
}

void TBookWindowSearch::ExportGrid(const std::filesystem::path& file) {
  const TResultGrid* grid = ActiveGrid();
  if (!grid) return;
  const TTextFormatter* main = window_.Viewers().Main().formatter();
  const TSearchScheme* scheme = main ? main->activescheme() : nullptr;
  TWideStringList lines;
  lines.Add(u"<PRE>");
  lines.Add(TranslateStr(u"criteria") + widgets_.findBox.currentText().toStdU16String());
  lines.Add(TranslateStr(u"total_match") + IntToStr(scheme ? scheme->results.getcount() : 0));
  lines.Add(nowText());
  // When the lists give no lines for the grid, no file is written.
  if (!lists_.ExportLines(*grid, lines)) return;
  lines.SaveToFile(file);
}

void TBookWindowSearch::ExportResultList(const std::filesystem::path& file) {
  if (ActiveTree()) {
    ExportTree(file);
    // After a tree is exported the view goes back to the tree's root.
    ResetView();
  } else {
    ExportGrid(file);
  }
}

// ---- The grids' text size and the context page ----

void TBookWindowSearch::ApplyGridFontSize() {
  // The grid size comes from the main viewer's base font size and the small flag; the active tree
  // is repainted to take it.
  gridFontSize_ = sorvane::GridFontSize(window_.Viewers().Main().basefontsize(), smallTreeFont_);
  lists_.setGridFontSize(gridFontSize_);
  if (QTreeView* tree = ActiveTree()) tree->viewport()->update();
}

void TBookWindowSearch::mSmallTreeFontClick() {
  smallTreeFont_ = !smallTreeFont_;
  ApplyGridFontSize();
}

void TBookWindowSearch::ShowContextPanel(bool shown) {
  if (contextPanel_) contextPanel_->setVisible(shown);
}

bool TBookWindowSearch::ContextPanelShown() const {
  // False when there is no context page or its panel is hidden.
  return contextPanel_ && !contextPanel_->isHidden();
}

}  // namespace sorvane

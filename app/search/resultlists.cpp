/*
 * Keeps a list of the grids it has wired, each with its kind, scheme, panel and model, and routes
 * every choice in a grid to the action for that kind. Each Hook function builds the grid's model
 * over a scheme, first matches the empty query so the grid starts with the full list, and connects
 * the grid's signals under Guarded. After a search the window calls ResultsChanged to reload or
 * repaint the rows. A choice goes through choose, which picks a listClick function by the entry's
 * kind; those functions move the main and second viewers and report back through the host. Entries
 * hold the grid and the panel as QPointers, so one that has been destroyed reads as null.
 */
#include "app/search/resultlists.h"

#include <QSignalBlocker>
#include <algorithm>

#include "app/common/errorguard.h"
#include "app/search/contextpanel.h"
#include "app/search/resultgrid.h"
#include "app/search/resultmodels.h"
#include "app/search/searchpanel.h"
#include "app/search/searchpanelrules.h"
#include "engine/lists.h"
#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

// The column attributes of the range table each get this width.
constexpr int kColumnWidth = 70;

// The line of a search's first hit; 0 without hits.
std::int32_t firstHitLine(const TSorvaneDB& book, TSearch& search) {
  // With no hits there is no line. Otherwise the search is rewound so that next() yields the first
  // hit's offset, which is then turned into a line; this leaves the search's position moved.
  if (search.count() == 0) return 0;
  search.rewind();
  return book.text().linebyvoff(search.next());
}

}  // namespace

TResultLists::TResultLists(TResultListHost& host, QObject* parent) : QObject(parent), host_(host) {}

// ---- Making and wiring the grids ----

TResultGrid* TResultLists::CreateGrid(QWidget* page, bool withHeader, const QString& face, int points) {
  auto* grid = new TResultGrid(withHeader, page);
  QFont font(face);
  // A size below 1 is raised to 1, since a point size must be positive.
  font.setPointSize(std::max(points, 1));
  grid->setFont(font);
  // The grid takes the unit's current size, so a grid made after setGridFontSize matches the
  // others.
  grid->setGridFontSize(gridFontSize_);
  return grid;
}

TResultLists::TEntry& TResultLists::add(TResultGrid& grid, TKind kind, TTreeScheme* scheme, TFrmSearch* panel,
                                        TResultModel* model) {
  grid.setResultModel(model);
  // choose runs under Guarded with the grid, as the models' data calls do, so a failure inside a
  // choice stays inside the signal.
  connect(&grid, &TResultGrid::rowChosen, this,
          [this, target = &grid](int row) { Guarded(target, [&] { choose(*target, row); }); });
  // The reference is to the vector's back, valid only until the next push_back; the callers use it
  // at once to refresh the model.
  entries_.push_back({&grid, kind, scheme, panel, model});
  return entries_.back();
}

void TResultLists::HookTokenGrid(TResultGrid& grid, TTreeScheme& scheme) {
  // The token and scope models read the book, so without a book nothing is hooked; the topic grid
  // needs no book.
  TSorvaneDB* book = host_.Db();
  if (!book) return;
  // Clearing the query and matching with no maximum fills the scheme's results with everything,
  // which is the grid's first list.
  scheme.query.clear();
  scheme.matchtokens(false, false, kNoMaximum);
  add(grid, TKind::Token, &scheme, nullptr, new TTokenListModel(*book, scheme, &grid)).model->refresh();
}

void TResultLists::HookTopicGrid(TResultGrid& grid, TTreeScheme& scheme) {
  scheme.query.clear();
  scheme.matchtopics(false, false, kNoMaximum);
  add(grid, TKind::Topic, &scheme, nullptr, new TTopicListModel(scheme, &grid)).model->refresh();
}

void TResultLists::HookScopeGrid(TResultGrid& grid, TTreeScheme& scheme, TFrmSearch* panel) {
  TSorvaneDB* book = host_.Db();
  if (!book) return;
  scheme.query.clear();
  scheme.matchentries(false, false, kNoMaximum);
  auto* model = new TScopeTableModel(*book, scheme, &grid);
  model->setConversionMode(convMode_);
  add(grid, TKind::Scope, &scheme, panel, model).model->refresh();
  // Only a scheme that counts every hit ("*") shows the count; each column attribute has a column.
  std::vector<int> widths = {scheme.spec.starts_with(u'*') ? grid.countColumnWidth() : 0};
  // One width per column but the last, which stretches. With two attribute names there are 4
  // columns, so the widths are {count, 70, 70}.
  widths.resize(std::size_t(model->columnCount() - 1), kColumnWidth);
  grid.setColumnWidths(widths);
  // A header press reorders the list. A double click chooses the range again even when the current
  // row does not change, which rowChosen alone would not do.
  connect(&grid, &TResultGrid::headerPressed, this, [this, target = &grid](int column) {
    Guarded(target, [&] { listboxMouseDown_scope(*target, column); });
  });
  connect(&grid, &QAbstractItemView::doubleClicked, this, [this, target = &grid](const QModelIndex& index) {
    Guarded(target, [&] { listClick_scope(*target, index.row()); });
  });
}

void TResultLists::HookContextGrid(TResultGrid& grid, TFrmContext& panel) {
  auto* model = new TContextTableModel(&grid);
  // The model reads the panel's result list in place, and the panel is told which grid shows it.
  model->setList(&panel.results());
  add(grid, TKind::Context, panel.scheme(), &panel, model).model->refresh();
  panel.setResultGrid(&grid);
}

void TResultLists::clear() {
  // Only the bookkeeping goes: the grids and the models they own are left to their parents.
  entries_.clear();
}

TResultLists::TEntry* TResultLists::entryOf(const QWidget* grid) {
  // A null grid matches nothing, so an entry whose grid has been destroyed, and so reads as null,
  // is never found.
  for (TEntry& entry : entries_)
    if (grid && entry.grid == grid) return &entry;
  return nullptr;
}

const TResultLists::TEntry* TResultLists::entryOf(const QWidget* grid) const {
  // Reuses the non-const lookup, which only reads.
  return const_cast<TResultLists*>(this)->entryOf(grid);
}

// ---- After a search ----

void TResultLists::ResultsChanged(TResultGrid& grid, bool resetRows) {
  TEntry* entry = entryOf(&grid);
  if (!entry) return;
  TResultModel& model = *entry->model;
  // With the same row count and no reset, only the cells and headers are drawn again, and the
  // current row is kept.
  if (!resetRows && !model.rowsChanged()) {
    model.repaintAll();
    return;
  }
  model.refresh();
  // The first row is selected quietly, so a refreshed list does not count as a choice.
  if (model.rowCount() > 0) grid.selectRowQuietly(0);
}

void TResultLists::ShowFirstResult(TResultGrid& grid) {
  TEntry* entry = entryOf(&grid);
  if (!entry || entry->model->rowCount() == 0) return;
  grid.selectRowQuietly(0);
  // The quiet selection emits nothing, so the choice is made here directly.
  choose(grid, 0);
}

void TResultLists::setGridFontSize(int points) {
  gridFontSize_ = points;
  for (TEntry& entry : entries_)
    if (entry.grid) entry.grid->setGridFontSize(points);
}

void TResultLists::setConversionMode(std::int32_t mode) {
  convMode_ = mode;
  for (TEntry& entry : entries_)
    if (auto* scope = qobject_cast<TScopeTableModel*>(entry.model); scope && entry.grid) {
      scope->setConversionMode(mode);
      scope->repaintAll();
    }
}

bool TResultLists::ExportLines(const TResultGrid& grid, TWideStringList& lines) const {
  const TEntry* entry = entryOf(&grid);
  if (!entry) return false;
  GridExportLines(*entry->model, grid.visibleColumns(), grid.withHeader(), lines);
  return true;
}

// ---- Choices ----

void TResultLists::choose(TResultGrid& grid, int row) {
  const TEntry* entry = entryOf(&grid);
  if (!entry) return;
  switch (entry->kind) {
    case TKind::Token:
      listClick_token(grid, row);
      break;
    case TKind::Topic:
      listClick_topic(grid, row);
      break;
    case TKind::Scope:
      listClick_scope(grid, row);
      break;
    case TKind::Context:
      listClick_context(grid, row);
      break;
  }
}

void TResultLists::showLine(std::int32_t line, bool both) {
  TTextViewer& main = host_.mainViewer();
  TTextViewer& second = host_.secondViewer();
  main.setHotLine(line);
  main.UnlockRange();
  main.goline(std::max(1, line - 1), true);
  // A second viewer showing another book (a dictionary) stays where it is.
  if (!both || second.book() != host_.Db()) return;
  second.UnlockRange();
  second.goline(std::max(1, line - 1), true);
}

void TResultLists::listClick_token(TResultGrid& grid, int row) {
  TEntry* entry = entryOf(&grid);
  TSorvaneDB* book = host_.Db();
  // Rows past the model's end are ignored.
  if (!entry || !book || row < 0 || row >= entry->model->rowCount()) return;
  TSearch& search = entry->scheme->search;
  // The token's text in column 0 becomes the query.
  search.execute(*book, entry->model->cellText(row, 0));
  showLine(firstHitLine(*book, search), true);
}

void TResultLists::listClick_topic(TResultGrid& grid, int row) {
  TEntry* entry = entryOf(&grid);
  TSorvaneDB* book = host_.Db();
  auto* model = entry ? qobject_cast<TTopicListModel*>(entry->model) : nullptr;
  // topic() gives -1 for a row out of range.
  if (!model || !book || model->topic(row) < 0) return;
  TSearch& search = entry->scheme->search;
  TPackedList places = TopicEntries(search.topictable, model->topic(row));
  // The topic's entries are resolved into the scheme's hits, and only the main viewer moves.
  // SearchFinished then reports these hits, which the panel's own search did not produce.
  TopicToHits(search, *book, places);
  showLine(firstHitLine(*book, search), false);
  host_.SearchFinished(false);
}

void TResultLists::listClick_scope(TResultGrid& grid, int row) {
  // A choice that comes while the window moves the tree is the window's own doing.
  if (host_.navigationBusy()) return;
  TEntry* entry = entryOf(&grid);
  TSorvaneDB* book = host_.Db();
  auto* model = entry ? qobject_cast<TScopeTableModel*>(entry->model) : nullptr;
  // range() gives kNoRef for a row out of range.
  if (!model || !book || model->range(row) == TSorvaneDB::kNoRef) return;
  const std::int32_t ref = model->range(row);
  TTreeScheme& scheme = *entry->scheme;
  const TScopeTarget target = ScopeTarget(*book, scheme, ref);
  if (target.ownRange)
    host_.showWordCount(target.ownRange->second - target.ownRange->first, target.ownRange->first);
  TTextViewer& main = host_.mainViewer();
  // With auto lock, the main viewer is held from the line before the range to the line after it;
  // the second viewer below starts one line earlier.
  if (host_.autoLockRange()) main.LockRange(target.first - 1, target.last + 1);
  main.setHotLine(target.first);
  main.goline(std::max(1, target.first - 1), true);
  const TTextFormatter* shown = main.formatter();
  // The viewer moves on to the range's first hit only when the scheme has results, this range has
  // hits, and the main formatter is not in excerpt mode.
  if (scheme.results.getcount() > 0 && scheme.rangecount(ref) > 0 && shown && !shown->ExcerptMode())
    main.nextoccur();
  TTextViewer& second = host_.secondViewer();
  // The second viewer follows only when the search has terms and it shows this same book.
  if (scheme.search.hasterms() && second.book() == book) {
    if (host_.autoLockRange()) second.LockRange(target.first - 2, target.last + 1);
    second.goline(std::max(1, target.first - 1), true);
  }
  host_.showRangeCaption(qtext(model->caption(ref)));
}

void TResultLists::listboxMouseDown_scope(TResultGrid& grid, int column) {
  TEntry* entry = entryOf(&grid);
  if (!entry || entry->kind != TKind::Scope || column < 0) return;
  TTreeScheme& scheme = *entry->scheme;
  // Pressing the same column twice flips the sign of the mode, so the order turns round.
  scheme.mode = ScopeOrderAfterPress(scheme.mode, column, entry->model->columnCount());
  // The panel's search runs again and lists the ranges in the new order.
  if (TFrmSearch* panel = entry->panel) host_.RunSearch([panel] { panel->editTofindChange(); });
  // Drawn again at once, so the header marks show the new mode even when there is no panel to run
  // a search.
  entry->model->repaintAll();
}

void TResultLists::listClick_context(TResultGrid& grid, int row) {
  TEntry* entry = entryOf(&grid);
  TSorvaneDB* book = host_.Db();
  auto* model = entry ? qobject_cast<TContextTableModel*>(entry->model) : nullptr;
  // An out-of-range row gives an empty term, and a grid without a scheme cannot search; both are
  // ignored.
  if (!model || !book || !entry->scheme || model->term(row).empty()) return;
  TTreeScheme& scheme = *entry->scheme;
  // The word becomes the scheme's query, is searched in the book and counted by ranges, as the
  // panel's own search would leave it.
  scheme.query = model->term(row);
  scheme.search.execute(*book, scheme.query);
  scheme.countbyrange();
  {
    // The outcome refreshes this grid: that is no choice of a word.
    const QSignalBlocker quiet(&grid);
    host_.SearchFinished(false);
  }
  TTextViewer& second = host_.secondViewer();
  // When the second viewer shows this book, this scheme becomes its formatter's active scheme.
  if (second.book() == book && second.formatter()) second.formatter()->setactivescheme(&scheme);
}

}  // namespace sorvane

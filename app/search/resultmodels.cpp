/*
 * Rules shared by the result grids, and the table models behind them. TResultModel caches a row
 * count taken from liveRows() on each refresh and answers Qt's data and header requests through
 * the virtual cellText, headerText, cellSize and emphasis, running the book reads under Guarded.
 * The token, topic, scope and context models read their rows from a scheme's results or from a
 * word list they do not own. The scope table has a count column, one column per attribute name and
 * a closing entry column. The free functions work out hit emphasis, grid font size, the scope
 * order after a header press, the lines a range covers and the hits of a topic; GridExportLines
 * turns a model into tab-separated lines.
 */
#include "app/search/resultmodels.h"

#include <algorithm>

#include "app/common/errorguard.h"
#include "engine/basetype.h"
#include "engine/lists.h"
#include "engine/romblock.h"
#include "engine/search.h"
#include "engine/searchscheme.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"
#include "render/textformatter.h"
#include "ui/texts.h"

namespace sorvane {

namespace {

constexpr std::int32_t kByCount = TSearchScheme::kByCount;
constexpr std::int32_t kRangeOrder = TSearchScheme::kRangeOrder;
// A column attribute c of the scope table orders as mode c + 2 (its name is number c - 1).
constexpr std::int32_t kColumnOrderBase = 2;

}  // namespace

// ---- Rules ----

THitEmphasis HitEmphasis(std::int64_t hits, std::int64_t total, std::int64_t ranges) {
  // With no ranges there is no average, and a range without hits is never marked.
  if (ranges <= 0 || hits <= 0) return THitEmphasis::None;
  // hits > k * (total / ranges), without losing the fraction of the average.
  if (hits * ranges > 8 * total) return THitEmphasis::RedBold;
  // With 1000 hits over 50 ranges the average is 20: 170 hits gives 8500 > 8000, RedBold; 90 gives
  // 4500 > 4000, Red; 80 gives 4000, which is not above, so None.
  if (hits * ranges > 4 * total) return THitEmphasis::Red;
  return THitEmphasis::None;
}

std::int32_t GridFontSize(std::int32_t baseSize, bool smallFont) {
  // A base of 12 with the small font gives 9, and 10 gives 7 by integer division; the result is
  // then raised to kSmallCellPoints when that is larger.
  const std::int32_t size = smallFont ? baseSize * 3 / 4 : baseSize;
  return std::max(size, kSmallCellPoints);
}

std::int32_t ScopeOrderAfterPress(std::int32_t mode, int column, int columns) {
  // With two attributes there are 4 columns: column 0 orders by count, column 3 by range, and
  // columns 1 and 2 as modes 3 and 4. The last-column test comes after the count test, so it wins
  // when there is only one column. A mode already equal to the order comes back negated.
  std::int32_t order = kColumnOrderBase + column;
  if (column == 0) order = kByCount;
  if (column == columns - 1) order = kRangeOrder;
  return mode == order ? -order : order;
}

TScopeTarget ScopeTarget(const TSorvaneDB& book, TTreeScheme& scheme, std::int32_t ref) {
  TSrcUnpacker& text = book.text();
  // The tag's start offset in the text, from which both cases below work.
  const std::int32_t start = book.resolvetagref(ref);
  TScopeTarget target;
  if (TPackedList* own = scheme.ownranges.get(); own && own->count() > 0) {
    own->rewind();
    std::int32_t from = own->seekafter(start - 1);
    // When the seek runs past the list's end, the range starts at the tag itself.
    if (own->eof()) from = start;
    std::int32_t to = own->next();
    // The last range of the list runs to the book's last line.
    if (own->eof()) to = text.linevoff(text.linecount() - 1);
    target.ownRange = std::pair{from, to};
    target.first = text.linebyvoff(from);
    target.last = text.linebyvoff(to);
  } else {
    target.first = text.linebyvoff(start);
    // The next occurrence of the tag; the last one has none (its start reads as -1).
    target.last = text.linebyvoff(book.resolvetagref(ref + 1));
  }
  // A last line before the first, as the last tag's missing successor gives, is widened to the
  // book's line count.
  if (target.first > target.last) target.last = text.linecount();
  return target;
}

TPackedList TopicEntries(const TROMBlocks& topics, std::int32_t topic) {
  return TPackedList::createonrom(topics.getitem(topic));
}

void TopicToHits(TSearch& query, const TSorvaneDB& book, TPackedList& topic) {
  std::vector<std::int32_t> refs;
  // The topic's tag references are resolved to start offsets and handed over as the search's hits.
  topic.appendvalues(refs);
  std::vector<std::int32_t> starts;
  starts.reserve(refs.size());
  for (const std::int32_t ref : refs) {
    const std::int32_t start = book.resolvetagref(ref);
    // An entry that names no occurrence of the book has no place.
    if (start >= 0) starts.push_back(start);
  }
  query.sethits(book, std::move(starts));
}

// ---- TResultModel ----

void TResultModel::refresh() {
  // rows_ changes only between begin and end of a reset, so Qt sees a steady count; a negative
  // live count is clamped to 0.
  beginResetModel();
  rows_ = std::max(liveRows(), 0);
  endResetModel();
}

void TResultModel::repaintAll() {
  // The cells are only signalled when there are rows; the header notice is always sent, since a
  // context table's header shows the row count.
  if (rows_ > 0 && columns() > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columns() - 1);
}

int TResultModel::rowCount(const QModelIndex& parent) const {
  // A flat model: a valid parent has no children.
  return parent.isValid() ? 0 : rows_;
}

int TResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns();
}

QVariant TResultModel::data(const QModelIndex& index, int role) const {
  // Indexes past the cached rows_ are empty, even when the live list has grown since the last
  // refresh.
  if (!index.isValid() || index.row() >= rows_ || index.column() >= columns()) return {};
  switch (role) {
    case Qt::DisplayRole:
      // Qt asks from inside its painting: a book that cannot be read is reported and the cell left empty.
      return Guarded(
          this, [&] { return QVariant(qtext(cellText(index.row(), index.column()))); }, QVariant());
    case kCellSizeRole:
      return int(cellSize(index.column()));
    case kEmphasisRole:
      return Guarded(
          this, [&] { return int(emphasis(index.row(), index.column())); }, int(THitEmphasis::None));
    default:
      return {};
  }
}

QVariant TResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The size role is answered even for models that have no header.
  if (orientation != Qt::Horizontal || section < 0 || section >= columns()) return {};
  if (role == kCellSizeRole) return int(cellSize(section));
  if (role != Qt::DisplayRole || !hasHeader()) return {};
  return qtext(headerText(section));
}

// ---- Token list ----

TTokenListModel::TTokenListModel(const TSorvaneDB& book, const TSearchScheme& scheme, QObject* parent)
    : TResultModel(parent), book_(book), scheme_(scheme) {}

int TTokenListModel::liveRows() const {
  return scheme_.results.getcount();
}

std::u16string TTokenListModel::cellText(int row, int column) const {
  if (column != 0 || row < 0 || row >= scheme_.results.getcount()) return {};
  // The results hold token numbers, whose names come from the book.
  return book_.tokens().getname(scheme_.results.get(row));
}

// ---- Topic list ----

TTopicListModel::TTopicListModel(const TSearchScheme& scheme, QObject* parent)
    : TResultModel(parent), scheme_(scheme) {}

int TTopicListModel::liveRows() const {
  return scheme_.results.getcount();
}

std::int32_t TTopicListModel::topic(int row) const {
  if (row < 0 || row >= scheme_.results.getcount()) return -1;
  return scheme_.results.get(row);
}

std::u16string TTopicListModel::cellText(int row, int column) const {
  const std::int32_t item = topic(row);
  if (column != 0 || item < 0) return {};
  const TROMBlocks& topics = scheme_.search.topictable;
  // The topic's name followed by its entry count in brackets: a topic with 12 entries ends in
  // "(12)".
  return topics.getname(item) + u"(" + IntToStr(TopicEntries(topics, item).count()) + u")";
}

// ---- Scope table ----

TScopeTableModel::TScopeTableModel(const TSorvaneDB& book, const TTreeScheme& scheme, QObject* parent)
    : TResultModel(parent), book_(book), scheme_(scheme) {}

int TScopeTableModel::liveRows() const {
  return scheme_.results.getcount();
}

int TScopeTableModel::columns() const {
  // Three attribute names give 5 columns: count, the three attributes, and the entry.
  return 2 + scheme_.attributenames.GetCount();
}

std::int32_t TScopeTableModel::range(int row) const {
  if (row < 0 || row >= scheme_.results.getcount()) return TSorvaneDB::kNoRef;
  return scheme_.results.get(row);
}

std::u16string TScopeTableModel::headerText(int column) const {
  const std::int32_t mode = scheme_.mode;
  // marked appends the descending mark when mode equals the first value and the ascending mark
  // when it equals the second. The entry column is swapped, so plain range order reads as
  // ascending.
  const auto marked = [mode](std::u16string_view text, std::int32_t descending, std::int32_t ascending) {
    std::u16string out(text);
    if (mode == descending) out += kDescending;
    if (mode == ascending) out += kAscending;
    return out;
  };
  if (column == 0) return marked(kCountHeader, kByCount, -kByCount);
  if (column == columns() - 1) return marked(kEntryHeader, -kRangeOrder, kRangeOrder);
  if (column < 0 || column > columns() - 1) return {};
  const std::int32_t order = kColumnOrderBase + column;
  return marked(scheme_.attributenames.Get(column - 1), order, -order);
}

TCellSize TScopeTableModel::cellSize(int column) const {
  // Only the entry column follows the grid size; every other column is small.
  return column == columns() - 1 ? TCellSize::Grid : TCellSize::Small;
}

THitEmphasis TScopeTableModel::emphasis(int row, int column) const {
  const std::int32_t ref = range(row);
  if (column != 0 || ref == TSorvaneDB::kNoRef) return THitEmphasis::None;
  // Only the count column is marked, comparing the range's count with the scheme's total spread
  // over the listed ranges.
  return HitEmphasis(scheme_.rangecount(ref), scheme_.total, scheme_.results.getcount());
}

std::u16string TScopeTableModel::cellText(int row, int column) const {
  const std::int32_t ref = range(row);
  if (ref == TSorvaneDB::kNoRef || column < 0 || column >= columns()) return {};
  if (column == 0) {
    // In the attribute orders the result data holds a value's address: the count comes from the ranges.
    const std::int32_t hits = scheme_.rangecount(ref);
    // A range with no hits shows an empty cell, not 0.
    return hits > 0 ? IntToStr(hits) : std::u16string();
  }
  if (column == columns() - 1) return entryText(ref);
  // Attribute column c shows attribute name c - 1.
  return book_.getattr(ref, scheme_.attributenames.Get(column - 1));
}

std::u16string TScopeTableModel::caption(std::int32_t ref) const {
  return StripTags(book_.tagcaption(ref, convMode_, 0));
}

std::u16string TScopeTableModel::entryText(std::int32_t ref) const {
  // Templates are expanded one past the tag's start.
  const std::int32_t at = book_.resolvetagref(ref) + 1;
  const auto framed = [&](std::u16string_view attribute) {
    const std::u16string templ = GetAttribute(scheme_.tag, attribute);
    // An empty template attribute adds nothing and is not expanded.
    return templ.empty() ? templ : book_.expandtemplate(at, templ);
  };
  // Named first: GCC 12 warns falsely (-Wrestrict) of a literal joined to a temporary string.
  const std::u16string prefix = framed(u"pf");
  // A leading space, then the prefix, the caption and the suffix.
  return u" " + prefix + caption(ref) + framed(u"sf");
}

// ---- Context table ----

int TContextTableModel::liveRows() const {
  // With no list set, the table has no rows.
  return words_ ? words_->GetCount() : 0;
}

std::u16string TContextTableModel::headerText(int column) const {
  if (column == 0) return u"頻次";
  // Named first: GCC 12 warns falsely (-Wrestrict) of a literal joined to a temporary string.
  const std::u16string count = IntToStr(rowCount());
  return u"共" + count + u"筆";
}

TCellSize TContextTableModel::cellSize(int column) const {
  return column == 0 ? TCellSize::Small : TCellSize::Large;
}

std::u16string TContextTableModel::term(int row) const {
  if (!words_ || row < 0 || row >= words_->GetCount()) return {};
  return words_->Get(row);
}

std::u16string TContextTableModel::cellText(int row, int column) const {
  if (!words_ || row < 0 || row >= words_->GetCount()) return {};
  // Column 0 shows the word's object, its count, as text; any other column shows the word.
  return column == 0 ? IntToStr(words_->GetObject(row)) : words_->Get(row);
}

// ---- Export ----

void GridExportLines(const TResultModel& model, const std::vector<int>& columns, bool header,
                     TWideStringList& lines) {
  // Every cell is followed by a tab, the last one too: columns {0, 2} give "a\tb\t".
  const auto addLine = [&](auto cell) {
    std::u16string line;
    for (const int column : columns) line += cell(column) + u"\t";
    lines.Add(line);
  };
  if (header) addLine([&](int column) { return model.headerText(column); });
  // Rows go by the cached rowCount, as the grid shows them.
  for (int row = 0; row < model.rowCount(); ++row)
    addLine([&](int column) { return model.cellText(row, column); });
}

}  // namespace sorvane

#pragma once
// The result lists under the search panels of a book window, as item models computed on demand from a
// search scheme's result list: a list of 500,000 tokens costs nothing until its rows are shown. No widgets
// here; app/search/resultgrid.h draws them.
//
// Four kinds, by the panel that owns the list:
// - token list: the Latin tokens of the book the token panel matched, one a row;
// - topic list: the topics the topic panel matched, each with the number of its places;
// - scope table: per range of the book (a volume of a collection, an author's poems) its hit count, the
//   values of the scheme's column attributes ("o") and its caption framed by the scheme's "pf" and "sf"; the
//   header marks the column the list is ordered by;
// - context table: the words the context search found, with their counts.
//
// A model announces its rows when it is refreshed (after its scheme's search ran) and keeps that count
// until the next refresh; a row the scheme no longer has reads as empty. Cells that read the book report a
// book that cannot be read (app/common/errorguard.h) and show nothing.

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/hitemphasis.h"

namespace sorvane {

class TPackedList;
class TROMBlocks;
class TSearch;
class TSearchScheme;
class TSorvaneDB;
class TWideStringList;
struct TTreeScheme;

// What a cell asks of the drawing besides its text.
enum TResultRole {
  kCellSizeRole = Qt::UserRole + 1,  // a TCellSize
  kEmphasisRole,                     // a THitEmphasis
};
// The size a cell's text is drawn in: the window's grid font size, or one of two fixed sizes.
enum class TCellSize { Grid, Small, Large };
inline constexpr int kSmallCellPoints = 9;
inline constexpr int kLargeCellPoints = 12;
// The emphasis of a range's hits against the average over the listed ranges (total / ranges): above 4 times
// the average red, above 8 times red and bold. Nothing without ranges.
THitEmphasis HitEmphasis(std::int64_t hits, std::int64_t total, std::int64_t ranges);

// The size of the result lists' text: with the small font three quarters of the main viewer's base size
// (rounded down), else the base size; never below 9.
std::int32_t GridFontSize(std::int32_t baseSize, bool smallFont);

// The texts of the scope table's header.
inline constexpr std::u16string_view kCountHeader = u"頻";
inline constexpr std::u16string_view kEntryHeader = u"條目";
inline constexpr std::u16string_view kDescending = u"▼";
inline constexpr std::u16string_view kAscending = u"▲";

// The scheme's order after a press on the header of a column of the scope table (columns: count, one per
// column attribute, entry): the count orders by hits, larger first (2), the entries by range (1), a column
// attribute c by its values (c + 2); pressing the column of the present order turns that order round.
std::int32_t ScopeOrderAfterPress(std::int32_t mode, int column, int columns);

// Where a row of the scope table leads: the lines of its range, and for a scheme that keeps its own range
// list the voffs of the range found in it.
struct TScopeTarget {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> ownRange;  // start, end
};
// The range of the occurrence ref: up to the next range of the scheme's own list when it has one, else up to
// the next occurrence of the tag. A range that ends before it starts (the last one) ends at the book's last
// line.
TScopeTarget ScopeTarget(const TSorvaneDB& book, TTreeScheme& scheme, std::int32_t ref);

// The places a topic of the topic table gathers: the occurrences its item lists. Throws EEngineError for a
// damaged item.
TPackedList TopicEntries(const TROMBlocks& topics, std::int32_t topic);
// Makes a topic's places (the starts of the occurrences it gathers) the hits of the query.
void TopicToHits(TSearch& query, const TSorvaneDB& book, TPackedList& topic);

class TResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Takes the rows of the result list as it stands now.
  void refresh();
  // Every cell is drawn again (the rows stay).
  void repaintAll();
  // True when the result list no longer has the rows the model announced.
  bool rowsChanged() const { return rows_ != liveRows(); }

  // The text of a cell, as the grid shows and exports it; empty outside the rows.
  virtual std::u16string cellText(int row, int column) const = 0;
  // The header row, for tables that have one.
  virtual bool hasHeader() const { return false; }
  virtual std::u16string headerText(int) const { return {}; }
  virtual TCellSize cellSize(int) const { return TCellSize::Grid; }
  virtual THitEmphasis emphasis(int, int) const { return THitEmphasis::None; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 protected:
  // The rows the result list has now, and the model's columns (fixed for its life).
  virtual int liveRows() const = 0;
  virtual int columns() const { return 1; }

 private:
  int rows_ = 0;
};

// The Latin tokens a token panel matched (item indexes of the book's section "tokens").
class TTokenListModel final : public TResultModel {
  Q_OBJECT

 public:
  // The book and the scheme outlive the model.
  TTokenListModel(const TSorvaneDB& book, const TSearchScheme& scheme, QObject* parent = nullptr);
  std::u16string cellText(int row, int column) const override;

 protected:
  int liveRows() const override;

 private:
  const TSorvaneDB& book_;
  const TSearchScheme& scheme_;
};

// The topics a topic panel matched (item indexes of the scheme's topic table), each shown with the number of
// its places: "name(count)".
class TTopicListModel final : public TResultModel {
  Q_OBJECT

 public:
  explicit TTopicListModel(const TSearchScheme& scheme, QObject* parent = nullptr);
  std::u16string cellText(int row, int column) const override;
  // The topic of a row; -1 outside the rows.
  std::int32_t topic(int row) const;

 protected:
  int liveRows() const override;

 private:
  const TSearchScheme& scheme_;
};

// Hits per range: columns count, one per column attribute of the scheme, entry.
class TScopeTableModel final : public TResultModel {
  Q_OBJECT

 public:
  TScopeTableModel(const TSorvaneDB& book, const TTreeScheme& scheme, QObject* parent = nullptr);
  // Script conversion of the captions (engine/codeconv.h).
  void setConversionMode(std::int32_t mode) { convMode_ = mode; }

  std::u16string cellText(int row, int column) const override;
  bool hasHeader() const override { return true; }
  std::u16string headerText(int column) const override;
  TCellSize cellSize(int column) const override;
  THitEmphasis emphasis(int row, int column) const override;
  // The range occurrence of a row; -1 outside the rows.
  std::int32_t range(int row) const;
  // The caption of a range occurrence, markup removed.
  std::u16string caption(std::int32_t ref) const;

 protected:
  int liveRows() const override;
  int columns() const override;

 private:
  std::u16string entryText(std::int32_t ref) const;

  const TSorvaneDB& book_;
  const TTreeScheme& scheme_;
  std::int32_t convMode_ = 0;
};

// The context search's words (the list's items) with their counts (the items' objects).
class TContextTableModel final : public TResultModel {
  Q_OBJECT

 public:
  using TResultModel::TResultModel;
  // The list the context search fills, not owned (null: none); it outlives the model or is set again.
  void setList(const TWideStringList* words) { words_ = words; }

  std::u16string cellText(int row, int column) const override;
  bool hasHeader() const override { return true; }
  std::u16string headerText(int column) const override;
  TCellSize cellSize(int column) const override;
  // The word of a row; empty outside the rows.
  std::u16string term(int row) const;

 protected:
  int liveRows() const override;
  int columns() const override { return 2; }

 private:
  const TWideStringList* words_ = nullptr;
};

// The lines of a grid as exported: the header row when the grid shows one, then every row, each cell of the
// listed columns followed by a tab.
void GridExportLines(const TResultModel& model, const std::vector<int>& columns, bool header,
                     TWideStringList& lines);

}  // namespace sorvane

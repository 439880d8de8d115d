/*
 * Serves the caller's book vector to Qt views as a flat table. Cell and header texts come from
 * BookCellText and BookHeaderText; this code adds the tint of every second row and the red or bold
 * emphasis of the hits column. The model keeps only a reference to the vector, so the vector must
 * outlive it. Views learn of changes only through refresh, and shownRows_ holds the row count they
 * last heard of.
 */
#include "app/mainwindow/booklistmodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

#include "app/mainwindow/booklist.h"

namespace sorvane {
namespace {

// Every second row is tinted so that long lists stay easy to follow.
const QColor kTintedRow(0xCF, 0xCF, 0xFF);
const QColor kHitEmphasis(0xFF, 0x00, 0x00);

}  // namespace

TBookListModel::TBookListModel(const std::vector<TDbinfo>& books, QObject* parent)
    : QAbstractTableModel(parent), books_(books) {}

int TBookListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(shownRows_);
}

int TBookListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kBookListColumns;
}

QVariant TBookListModel::data(const QModelIndex& index, int role) const {
  // Bounded by both counts: if the vector shrank before refresh, views may still ask for rows that
  // are gone, and those get an empty value.
  if (!index.isValid() || index.row() >= int(std::min(shownRows_, books_.size()))) return {};
  const TDbinfo& book = books_[std::size_t(index.row())];
  // One-based row number for the cell texts; with it the even values tint the 2nd, 4th, 6th row
  // and so on.
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdU16String(BookCellText(book, row, index.column()));
    case Qt::BackgroundRole:
      return row % 2 == 0 ? QVariant(QBrush(kTintedRow)) : QVariant();
    case Qt::ForegroundRole:
      // Column 5 holds the hits. HitEmphasis weighs the book's hits against the total and the book
      // count; any level but None paints the cell red, and RedBold also makes it bold below.
      if (index.column() == 5 && HitEmphasis(book.hits, totalHits_, books_.size()) != THitEmphasis::None)
        return QBrush(kHitEmphasis);
      return QBrush(Qt::black);
    case Qt::FontRole:
      if (index.column() == 5 && HitEmphasis(book.hits, totalHits_, books_.size()) == THitEmphasis::RedBold) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    default:
      return {};
  }
}

QVariant TBookListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return QString::fromStdU16String(BookHeaderText(section, sortType_, totalSize_));
}

void TBookListModel::refresh(int sortType, std::int64_t totalSize, std::int64_t totalHits) {
  // The selected row stays where it is while only texts change (as during a search over all books).
  const bool sameRows = shownRows_ == books_.size();
  // A changed row count needs a reset, since views hold row positions; an equal count only
  // repaints and keeps the selection. Example: views knew 10 rows and the vector now holds 12, so
  // the model resets.
  if (!sameRows) beginResetModel();
  sortType_ = sortType;
  totalSize_ = totalSize;
  totalHits_ = totalHits;
  shownRows_ = books_.size();
  if (!sameRows) {
    endResetModel();
    return;
  }
  if (shownRows_ > 0) emit dataChanged(index(0, 0), index(int(shownRows_) - 1, kBookListColumns - 1));
  emit headerDataChanged(Qt::Horizontal, 0, kBookListColumns - 1);
}

}  // namespace sorvane

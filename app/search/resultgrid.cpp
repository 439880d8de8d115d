/*
 * Draws and drives a result grid: a table view whose delegate paints every cell itself and whose
 * handlers turn clicks, keys and row changes into the rowChosen signal. The constructor sets up a
 * single-row-selection table with fixed row heights; setResultModel attaches a model and refits
 * the rows whenever that model resets. Row height follows the largest cell size any column asks
 * for, so a new grid font size or a new model refits the rows. The delegate reads the model's size
 * and emphasis roles to pick font and colour, and compares each cell's row with the grid's current
 * row to draw the highlight. The quiet_ flag is raised for the length of selectRowQuietly and
 * focusInEvent, and while it is up currentChanged emits nothing.
 */
#include "app/search/resultgrid.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <algorithm>

#include "app/search/resultmodels.h"

namespace sorvane {

namespace {

// Stored colours are 0x00BBGGRR: the reader's $0000FF is red.
constexpr QRgb kManyHits = 0xFFFF0000;
// Column 0 of a grid with a header is at least this wide.
constexpr int kFirstColumnWidth = 35;

// Small and Large map to fixed point sizes. Grid falls through to the grid's own size, so Grid
// cells are the only ones that follow setGridFontSize.
int pointsOf(TCellSize size, int gridPoints) {
  switch (size) {
    case TCellSize::Small:
      return kSmallCellPoints;
    case TCellSize::Large:
      return kLargeCellPoints;
    case TCellSize::Grid:
      break;
  }
  return gridPoints;
}

}  // namespace

// ---- TResultGrid ----

TResultGrid::TResultGrid(bool withHeader, QWidget* parent) : QTableView(parent), withHeader_(withHeader) {
  // The delegate is built with the grid as its parent, so the grid frees it.
  setItemDelegate(new TResultDelegate(*this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setShowGrid(withHeader);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setVisible(withHeader);
  // The stretched last section takes whatever width is left, which is why setColumnWidths only
  // sets the earlier columns.
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  // A header press is only passed on as a column number; what it does is left to the receiver.
  connect(horizontalHeader(), &QHeaderView::sectionPressed, this, &TResultGrid::headerPressed);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(kBackground));
  setPalette(colours);
  // Rows are fitted before any model is set, from the grid font size alone.
  fitRows();
}

void TResultGrid::setResultModel(TResultModel* model) {
  model_ = model;
  setModel(model);
  // A reset can change the columns and their cell sizes, so the row height is worked out again.
  connect(model, &QAbstractItemModel::modelReset, this, [this] { fitRows(); });
  // Column 0 gets the count width only on a grid with a header and more than one column; a single
  // column is left to stretch.
  if (withHeader_ && model->columnCount() > 1) horizontalHeader()->resizeSection(0, countColumnWidth());
  fitRows();
}

int TResultGrid::countColumnWidth() const {
  QFont small = font();
  small.setPointSize(kSmallCellPoints);
  // Seven zeros plus 6 pixels, with a floor: if the zeros measure 42 pixels the width is 48, and
  // if they measure 25 it is 35.
  return std::max(kFirstColumnWidth, QFontMetrics(small).horizontalAdvance(QStringLiteral("0000000")) + 6);
}

void TResultGrid::setGridFontSize(int points) {
  // An unchanged size returns at once, with no refit and no repaint.
  if (points == gridFontSize_) return;
  gridFontSize_ = points;
  fitRows();
  viewport()->update();
}

void TResultGrid::fitRows() {
  // Starts from the grid size and takes the largest size any column asks for; with a 9-point grid
  // and one Large column, the rows fit kLargeCellPoints whenever that is larger. The +3 below
  // matches the height in the delegate's sizeHint.
  int points = gridFontSize_;
  for (int column = 0; model_ && column < model_->columnCount(); ++column)
    points = std::max(points, pointsOf(model_->cellSize(column), gridFontSize_));
  QFont measured = font();
  measured.setPointSize(points);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(measured).height() + 3);
}

void TResultGrid::setColumnWidths(const std::vector<int>& widths) {
  for (std::size_t column = 0; column < widths.size(); ++column) {
    // A width of zero or less hides the column and keeps its old width. Columns past the end of
    // the vector are left as they are.
    setColumnHidden(int(column), widths[column] <= 0);
    if (widths[column] > 0) setColumnWidth(int(column), widths[column]);
  }
}

std::vector<int> TResultGrid::visibleColumns() const {
  std::vector<int> columns;
  for (int column = 0; model_ && column < model_->columnCount(); ++column)
    if (!isColumnHidden(column) && columnWidth(column) > 0) columns.push_back(column);
  return columns;
}

void TResultGrid::selectRowQuietly(int row) {
  // The rollback puts quiet_ back on every return, so the currentChanged that setCurrentIndex
  // causes emits no choice.
  const QScopedValueRollback<bool> quiet(quiet_, true);
  // With no model or a row out of range, the current index is cleared instead.
  if (!model_ || row < 0 || row >= model_->rowCount()) {
    setCurrentIndex(QModelIndex());
    return;
  }
  setCurrentIndex(model_->index(row, 0));
  scrollTo(model_->index(row, 0));
}

void TResultGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // The whole row is drawn again: the highlight follows the current row.
  viewport()->update();
  // A cleared current index, or a move to another column of the same row, is not a new choice.
  if (quiet_ || !current.isValid() || current.row() == previous.row()) return;
  emit rowChosen(current.row());
}

void TResultGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex pressed = indexAt(event->position().toPoint());
  // This is read before the base handler runs, because that handler moves the current index;
  // afterwards the pressed row would always be the current one.
  const bool again = pressed.isValid() && pressed.row() == currentIndex().row();
  QTableView::mousePressEvent(event);
  // A press on the current row chooses it again; one on another row makes it current, which chooses it.
  if (again && event->button() == Qt::LeftButton) emit rowChosen(pressed.row());
}

void TResultGrid::keyPressEvent(QKeyEvent* event) {
  // Enter chooses the current row and is not passed on to the base view.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    emit rowChosen(currentIndex().row());
    return;
  }
  QTableView::keyPressEvent(event);
}

void TResultGrid::focusInEvent(QFocusEvent* event) {
  // Entering the grid may give it a current row; that is no choice of the person's.
  const QScopedValueRollback<bool> quiet(quiet_, true);
  QTableView::focusInEvent(event);
}

// ---- TResultDelegate ----

TResultDelegate::TResultDelegate(TResultGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

QFont TResultDelegate::cellFont(const QModelIndex& index) const {
  QFont font = grid_.font();
  font.setPointSize(pointsOf(TCellSize(index.data(kCellSizeRole).toInt()), grid_.gridFontSize()));
  font.setBold(THitEmphasis(index.data(kEmphasisRole).toInt()) == THitEmphasis::RedBold);
  return font;
}

QColor TResultDelegate::textColour(const QModelIndex& index, const QPalette& palette) const {
  // On the current row the highlight text colour wins over emphasis, so the text stays readable on
  // the highlight fill.
  if (index.row() == grid_.currentIndex().row()) return palette.color(QPalette::HighlightedText);
  if (THitEmphasis(index.data(kEmphasisRole).toInt()) != THitEmphasis::None) return QColor(kManyHits);
  return palette.color(QPalette::Text);
}

void TResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  painter->save();
  // The highlight is drawn from the grid's current row, not from the option's selection state;
  // this is why currentChanged repaints the whole viewport.
  if (index.row() == grid_.currentIndex().row()) painter->fillRect(option.rect, option.palette.highlight());
  painter->setFont(cellFont(index));
  painter->setPen(textColour(index, option.palette));
  // A table with a header leaves one pixel before its text.
  const QRect text = option.rect.adjusted(grid_.withHeader() ? 1 : 0, 0, 0, 0);
  // The clip keeps long text inside its own cell.
  painter->setClipRect(option.rect);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
  painter->restore();
}

QSize TResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  const QFontMetrics metrics(cellFont(index));
  // The height adds the same 3 pixels as fitRows, so a cell's hint matches the row height for its
  // font.
  return {metrics.horizontalAdvance(index.data().toString()) + 2, metrics.height() + 3};
}

}  // namespace sorvane

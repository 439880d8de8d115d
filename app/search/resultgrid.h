#pragma once
// A result grid under a search panel: a table over one of the result models (app/search/resultmodels.h). The
// current row is filled with the highlight colour; each cell's text is drawn at its top left in the size its
// model asks for (the window's grid font size, 9 or 12 points), a range with far more hits than the average
// in red, and bold further above. A row is chosen by a click, by moving to it with the keys or by Enter;
// a press on the header names its column.

#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

namespace sorvane {

class TResultModel;

class TResultGrid : public QTableView {
  Q_OBJECT

 public:
  // The grid's background; stored colours are 0x00BBGGRR, so the reader's $FFAFAF is a light blue.
  static constexpr QRgb kBackground = 0xFFAFAFFF;

  // A grid with a header row shows its model's header; one without shows a single column as wide as it is.
  TResultGrid(bool withHeader, QWidget* parent = nullptr);

  // The model the grid shows; not owned (give it the grid as parent to free it with the grid).
  void setResultModel(TResultModel* model);
  TResultModel* resultModel() const { return model_; }
  bool withHeader() const { return withHeader_; }

  // The size of the cells drawn at the grid's size; rows are one line of the largest size used high.
  void setGridFontSize(int points);
  int gridFontSize() const { return gridFontSize_; }

  // Makes a row the current one, as a search's outcome does, without it counting as a choice.
  void selectRowQuietly(int row);
  // The columns a person sees: shown and wider than nothing.
  std::vector<int> visibleColumns() const;
  // Widths of the first columns (0: hidden); the last column always takes what is left of the grid.
  void setColumnWidths(const std::vector<int>& widths);
  // The width of a count column: a count of seven digits in the small cell font, never below 35 pixels.
  int countColumnWidth() const;

 signals:
  void rowChosen(int row);
  void headerPressed(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void fitRows();

  TResultModel* model_ = nullptr;
  bool withHeader_ = false;
  int gridFontSize_ = 9;
  bool quiet_ = false;
};

// Draws a cell of a result grid.
class TResultDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TResultDelegate(TResultGrid& grid);

  // The font of a cell: the grid's face at the size the model asks for, bold for a range far above the
  // average.
  QFont cellFont(const QModelIndex& index) const;
  // The colour of a cell's text: the highlight text on the current row, red for a range above the average.
  QColor textColour(const QModelIndex& index, const QPalette& palette) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TResultGrid& grid_;
};

}  // namespace sorvane

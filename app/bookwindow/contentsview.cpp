#include "app/bookwindow/contentsview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/common/errorguard.h"

namespace sorvane {
namespace {

// The node pictures: a closed folder for a node with children, an open one once it is open, a leaf else.
class TNodeIcons : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QStyle* style = option->widget ? option->widget->style() : nullptr;
    if (!style) return;
    QStyle::StandardPixmap picture = QStyle::SP_FileIcon;
    if (index.model()->hasChildren(index))
      picture = option->state & QStyle::State_Open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon;
    option->icon = style->standardIcon(picture, nullptr, option->widget);
    option->features |= QStyleOptionViewItem::HasDecoration;
  }
};

// Closes index and every open level under it.
void collapseAllUnder(QTreeView& view, const QModelIndex& index) {
  const QAbstractItemModel* model = view.model();
  for (int row = 0; row < model->rowCount(index); ++row) {
    const QModelIndex child = model->index(row, 0, index);
    if (view.isExpanded(child)) collapseAllUnder(view, child);
  }
  view.collapse(index);
}

}  // namespace

TContentsView::TContentsView(QWidget* parent) : QTreeView(parent) {
  setItemDelegate(new TNodeIcons(this));
  // Every row is one line of the tree's font beside a picture of one size. Rows of one height spare the view
  // from measuring each row whose text changed: a search that recounts tens of thousands of open rows
  // would otherwise have every one of them worked out anew.
  setUniformRowHeights(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(kRowColour));
  setPalette(colours);
}

void TContentsView::toggleSubtree(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (isExpanded(index))
    collapseAllUnder(*this, index);
  else
    expandRecursively(index);
}

void TContentsView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeView::mouseReleaseEvent(event);
  if (event->button() != Qt::RightButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || index != currentIndex()) return;
  Guarded(this, [&] {
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    toggleSubtree(index);
    viewport()->update();
  });
}

void TContentsView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  // Below the last row the tree shows its own colour.
  int bottom = 0;
  for (QModelIndex row = indexAt(QPoint(0, 0)); row.isValid(); row = indexBelow(row)) {
    const QRect rect = visualRect(row);
    if (rect.top() > viewport()->height()) break;
    bottom = rect.bottom() + 1;
  }
  if (bottom >= viewport()->height()) return;
  QPainter painter(viewport());
  painter.fillRect(QRect(0, bottom, viewport()->width(), viewport()->height() - bottom), QColor(kBackground));
}

}  // namespace sorvane

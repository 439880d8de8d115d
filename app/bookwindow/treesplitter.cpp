#include "app/bookwindow/treesplitter.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace sorvane {

namespace {

// The handle: dragged, it asks the splitter for the pane's new width; a press on its grip maximizes or
// restores the text.
class TTreeSplitterHandle : public QSplitterHandle {
 public:
  explicit TTreeSplitterHandle(TTreeSplitter& splitter)
      : QSplitterHandle(Qt::Horizontal, &splitter), splitter_(splitter) {
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QSplitterHandle::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The arrowheads point the way a press on them moves the handle.
    const bool towardsPane = !splitter_.maximized();
    for (const auto& [span, depth] :
         {std::pair{TTreeSplitter::kGripSpan, 2}, std::pair{TTreeSplitter::kInnerGripSpan, 5}})
      painter.drawPolyline(arrowhead(span, depth, towardsPane));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    if (onGrip(event->position().toPoint())) {
      dragging_ = false;
      if (splitter_.maximized())
        splitter_.Restore();
      else
        splitter_.Maximize();
      update();
      return;
    }
    dragging_ = true;
    offset_ = int(event->position().x());
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
      setCursor(onGrip(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::SplitHCursor);
      return;
    }
    const QPoint at = splitter_.mapFromGlobal(event->globalPosition().toPoint());
    splitter_.dragTreeTo(at.x() - offset_);
    update();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) dragging_ = false;
  }

 private:
  QRect gripRect() const {
    return QRect(0, height() / 2 - TTreeSplitter::kGripSpan / 2, width(), TTreeSplitter::kGripSpan);
  }
  bool onGrip(const QPoint& at) const { return gripRect().contains(at); }

  // An arrowhead `span` pixels high whose tip stands `depth` pixels in from the side it points to.
  QPolygon arrowhead(int span, int depth, bool left) const {
    const int middle = height() / 2;
    const int half = span / 2;
    const int tip = left ? depth : width() - 1 - depth;
    const int back = left ? tip + half / 2 : tip - half / 2;
    return QPolygon({QPoint(back, middle - half), QPoint(tip, middle), QPoint(back, middle + half)});
  }

  TTreeSplitter& splitter_;
  bool dragging_ = false;
  int offset_ = 0;
};

}  // namespace

TTreeSplitter::TTreeSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setHandleWidth(kHandleWidth);
  // Neither side ever disappears under a drag: the pane stops at its minimum, the text at its own.
  setChildrenCollapsible(false);
}

int TTreeSplitter::treeWidth() const {
  const QList<int> widths = sizes();
  return widths.isEmpty() ? 0 : widths.front();
}

void TTreeSplitter::setTreeWidth(int width) {
  maximized_ = false;
  setPaneMinimum(kMinTreeWidth);
  applyTreeWidth(std::max(kMinTreeWidth, width));
}

void TTreeSplitter::Maximize() {
  if (maximized_ || count() < 2) return;
  restoreWidth_ = std::max(kMinTreeWidth, treeWidth());
  maximized_ = true;
  setPaneMinimum(kMaximizedWidth);
  applyTreeWidth(kMaximizedWidth);
  emit treeWidthChanged(treeWidth());
}

void TTreeSplitter::Restore() {
  if (!maximized_) return;
  maximized_ = false;
  setPaneMinimum(kMinTreeWidth);
  applyTreeWidth(restoreWidth_);
  emit treeWidthChanged(treeWidth());
}

void TTreeSplitter::dragTreeTo(int requested) {
  if (count() < 2) return;
  if (requested < kMinTreeWidth) {
    // Out of the sliver only a width the pane may have moves the handle.
    if (maximized_) return;
    requested = kMinTreeWidth;
  }
  if (maximized_) {
    maximized_ = false;
    setPaneMinimum(kMinTreeWidth);
  }
  moveSplitter(requested, 1);
  emit treeWidthChanged(treeWidth());
}

QSplitterHandle* TTreeSplitter::createHandle() {
  return new TTreeSplitterHandle(*this);
}

void TTreeSplitter::childEvent(QChildEvent* event) {
  QSplitter::childEvent(event);
  // The pane is the first widget: it keeps its minimum from the start.
  if (event->added() && count() > 0 && !maximized_) setPaneMinimum(kMinTreeWidth);
}

void TTreeSplitter::setPaneMinimum(int width) {
  if (count() > 0) widget(0)->setMinimumWidth(width);
}

void TTreeSplitter::applyTreeWidth(int width) {
  const QList<int> widths = sizes();
  int total = 0;
  for (const int w : widths) total += w;
  // Before the first layout the splitter has no sizes yet: its own width stands for them.
  if (total <= 0) total = std::max(0, this->width() - handleWidth());
  setSizes({width, std::max(0, total - width)});
  if (QSplitterHandle* grip = handle(1)) grip->update();
}

}  // namespace sorvane

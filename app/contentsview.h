#pragma once
// The view of a contents tree: a right-button release over the current node opens its whole subtree, or
// closes it when it is open; nodes show a closed folder, an open folder or a leaf; the tree's empty area
// below its rows is painted in the tree colour.

#include <QColor>
#include <QTreeView>

namespace sorvane {

class TContentsView : public QTreeView {
  Q_OBJECT

 public:
  // Stored colours are 0x00BBGGRR: the tree's $FF0000 is blue.
  static constexpr QRgb kBackground = 0xFF0000FF;

  explicit TContentsView(QWidget* parent = nullptr);

  // Opens every level under index when it is closed, else closes it with all its levels.
  void toggleSubtree(const QModelIndex& index);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvane

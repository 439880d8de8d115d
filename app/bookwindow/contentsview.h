#pragma once
// The view of a contents tree: a right-button release over the current node opens its whole subtree, or
// closes it when it is open; nodes show a closed folder, an open folder or a leaf, on the tree's light blue;
// the tree's empty area below its rows is painted blue.

#include <QColor>
#include <QTreeView>

namespace sorvane {

class TContentsView : public QTreeView {
  Q_OBJECT

 public:
  // Stored colours are 0x00BBGGRR: the tree's $FFCFBA is a light blue behind its rows, its $FF0000 the blue
  // of the empty area below them.
  static constexpr QRgb kRowColour = 0xFFBACFFF;
  static constexpr QRgb kBackground = 0xFF0000FF;

  explicit TContentsView(QWidget* parent = nullptr);

  // Opens every level under index when it is closed, else closes it with all its levels.
  void toggleSubtree(const QModelIndex& index);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvane

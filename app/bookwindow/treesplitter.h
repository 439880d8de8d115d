#pragma once
// The splitter between a book window's left pane (its first widget) and the text area. Dragged, the pane
// keeps at least kMinTreeWidth pixels and never collapses. A click on the grip in the middle of the handle
// maximizes the text: the pane shrinks to a sliver of kMaximizedWidth; a second click, or a drag out of the
// sliver, gives the pane back its width.

#include <QSplitter>

namespace sorvane {

class TTreeSplitter : public QSplitter {
  Q_OBJECT

 public:
  static constexpr int kMinTreeWidth = 80;
  static constexpr int kMaximizedWidth = 1;
  static constexpr int kHandleWidth = 12;
  // The grip's two arrowheads, as high as these.
  static constexpr int kGripSpan = 18;
  static constexpr int kInnerGripSpan = 14;

  explicit TTreeSplitter(QWidget* parent);

  // The pane's width now.
  int treeWidth() const;
  // Gives the pane `width` (at least the minimum), the text the rest; ends a maximized text.
  void setTreeWidth(int width);
  bool maximized() const { return maximized_; }
  // The pane shrinks to the sliver; the width it had is given back by Restore.
  void Maximize();
  void Restore();
  // The handle was dragged to make the pane `requested` wide: a width below the minimum stops at the
  // minimum, and from a maximized text nothing below it moves the handle.
  void dragTreeTo(int requested);

 signals:
  // The pane got a new width from the person: a drag, Maximize or Restore.
  void treeWidthChanged(int width);

 protected:
  QSplitterHandle* createHandle() override;
  void childEvent(QChildEvent* event) override;

 private:
  void setPaneMinimum(int width);
  void applyTreeWidth(int width);

  bool maximized_ = false;
  // The width the pane had before it was maximized.
  int restoreWidth_ = kMinTreeWidth;
};

}  // namespace sorvane

#pragma once
// The contents trees of a book window's pages and where a choice in them takes the viewers: a node chosen
// moves the main viewer to its text (locked to its range when the book says so), the second viewer to the
// node's hits or to the place a link node stands for; an offset in the book selects the node that holds it.
// The left pane (bookwindowsearch.h) puts each tree on its page; this part makes the trees and their models
// and reaches the rest of the window through TBookWindowCore.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QModelIndex;
class QTreeView;
class QWidget;

namespace sorvane {

class TBookWindowCore;
class TContentsModel;
class TReferArea;
struct TTreeNodeData;
struct TTreeScheme;

class TBookWindowContents final {
 public:
  // widget: the window, under whose guard a choice in a tree runs; refer: the area of the second viewer.
  TBookWindowContents(TBookWindowCore& window, QWidget& widget, TReferArea& refer);
  ~TBookWindowContents();

  // The contents tree of the scheme on the page, named after the page's 0-based index, in the face and size
  // of the book's trees. The page owns the tree, the part its model.
  QTreeView& CreateTree(TTreeScheme& scheme, QWidget& page, int index, const QString& face,
                        std::int32_t points);
  // The trees go with the pages.
  void Clear();
  // The trees hide their nodes without hits, or show them again.
  void SetHideNoHit(bool hide);
  // The trees show their captions in that script (engine/codeconv.h), the nodes shown now at once.
  void SetConversionMode(std::int32_t mode);
  // The tree's first node selected and shown in the viewers, even when it was selected already.
  void SelectFirst(QTreeView& tree);
  // The active page's contents tree shows its top level from the start.
  void TreeToRoot();
  // Selects the contents-tree node that holds the offset, opening its ancestors; the tree's own selection
  // handling stays out of it.
  void goTreeNodeByVoff(std::int32_t voff);
  // While the program itself moves the tree selection the selection handling is skipped.
  bool SyncingTree() const { return syncingTree_; }
  void SetSyncingTree(bool syncing) { syncingTree_ = syncing; }
  // The place the main viewer is to show, from the selected tree node: its line and its range.
  std::int32_t FocusedLine() const { return focusedLine_; }
  std::int32_t FocusedStart() const { return focusedStart_; }
  std::int32_t FocusedEnd() const { return focusedEnd_; }

 private:
  void treeFocusChanged(const QModelIndex& current);
  // A link child of a "%" page shows its place in the book that links here in the second viewer; false for
  // other nodes.
  bool showLinkTarget(const TTreeNodeData& node);

  TBookWindowCore& window_;
  QWidget& widget_;
  TReferArea& refer_;
  std::vector<std::unique_ptr<TContentsModel>> models_;
  bool syncingTree_ = false;
  std::int32_t focusedLine_ = 0;
  std::int32_t focusedStart_ = 0;
  std::int32_t focusedEnd_ = 0;
};

}  // namespace sorvane

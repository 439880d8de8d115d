#pragma once
// The contents tree of a book window's page: a lazy model over the book's tag lists. Every node stands for
// one occurrence of a tag; which tag makes each level comes from a level list, a comma list of tag names
// (the first naming the children's tag, the next their children's and so on; an item may end with "."):
// the page's tree definition gives the top list in its attribute "t", and each node's list is its parent's
// without the first item (nodecaption). A list made of exactly the node's own tag followed by "." marks
// leaves. A node's children are counted and their references collected only when it is expanded
// (fetchMore); a node's range, and its hit count under the active search, are worked out on first use and
// kept.

#include <QAbstractItemModel>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/intlist.h"

namespace sorvane {

class TSorvaneDB;
class TSearch;
class TWideStringList;

// What a node knows about its children once it has been expanded.
struct TNodeExtra {
  std::int32_t Ref = 0;
  // The level list of the children.
  std::u16string ChildSpec;
  std::vector<std::int32_t> ChildRefs;
  // Set when the children are links of a book that names this one: per child, its link's reference there.
  TSorvaneDB* LinkDb = nullptr;
  std::vector<std::int32_t> LinkTargets;
};

struct TTreeNodeData {
  std::int32_t Ref = 0;  // 0: no text for the node
  std::int32_t Hits = -1;
  std::int32_t HitsSerial = 0;
  std::int32_t RangeStart = 0;  // 0: not worked out yet
  std::int32_t RangeEnd = 0;    // exclusive
  std::unique_ptr<TNodeExtra> Extra;

  // The model's own bookkeeping.
  TTreeNodeData* Parent = nullptr;
  std::int32_t Index = 0;  // among the parent's children
  bool HasChildren = false;
  bool Fetched = false;
  bool Hidden = false;
  // Its text could not be read: it shows none and is not read again on every paint.
  bool Unreadable = false;
  std::vector<std::unique_ptr<TTreeNodeData>> Children;
};

class TContentsModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // The tree of the definition occurrence treeRef (its "t" is the top level list); the top level is counted
  // at once. The book must outlive the model.
  TContentsModel(TSorvaneDB& book, std::int32_t treeRef, QObject* parent = nullptr);
  ~TContentsModel() override;

  // ---- What the window sets ----
  // Script conversion of captions (engine/codeconv.h). The rows made so far are told that their texts
  // changed, so the views show them again; rows made later take the new script when first shown.
  void setConversionMode(std::int32_t mode);
  // The active search, not owned (null for none), and the link attribute of its scheme (empty for none).
  // Hit counts of the nodes made so far are worked out again (RefreshChildren).
  void setSearch(TSearch* search, std::u16string linkAttribute);
  // The children of a "%" scheme are the links of the first book that names this one.
  void setLinkList(bool linkList) { linkList_ = linkList; }
  void setHideNoHit(bool hide);
  // Counts the hits again under every expanded node, after the search ran again, all at once.
  void refreshHits();
  // The same while the window is idle: kIdleNodes nodes per turn of the event loop, so that a tree of tens
  // of thousands of nodes keeps the window responsive. A node shown before its turn is counted when shown.
  // A later refresh (this one or refreshHits) starts over; destroying the model ends it.
  void refreshHitsWhenIdle();
  static constexpr std::size_t kIdleNodes = 500;
  // True while an idle recount has nodes left.
  bool refreshPending() const { return !pending_.empty(); }
  // Counts up to `nodes` more nodes of the recount; true while nodes are left.
  bool refreshStep(std::size_t nodes);

  // ---- Nodes ----
  TTreeNodeData* node(const QModelIndex& index) const;
  TTreeNodeData& root() { return *root_; }
  // The text shown for the node: prefix, caption, suffix and, under a search, the hit count.
  std::u16string nodeText(TTreeNodeData& node);
  // Start and end (exclusive) voff of the node's text.
  void NodeTextRange(TTreeNodeData& node, std::int32_t& start, std::int32_t& end);
  // The line to show for the node: that of its first hit when it has hits, else that of its start.
  std::int32_t FocusLine(TTreeNodeData& node);
  std::int32_t NodeHitCount(TTreeNodeData& node);
  // Whether the node is to be shown (HideNoHit hides nodes without hits while a search is active).
  bool nodeVisible(const TTreeNodeData& node) const { return !node.Hidden; }
  // Expands every node and appends one line per visible node, depth first: a tab per level below the top,
  // then the node's text.
  void ExportLines(TWideStringList& lines);
  // The voffs of the whole book: the end of the last node.
  std::int32_t totalVoffs() const { return totalVoffs_; }

  // ---- QAbstractItemModel ----
  // Qt calls these from inside its own functions, where no exception may pass: data and fetchMore, which
  // read the book, report a book that cannot be read (app/common/errorguard.h) and show nothing for it; the
  // others read only the nodes made so far.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QModelIndex indexOf(const TTreeNodeData& node) const;

 signals:
  // A node's visibility changed (the view hides or shows its row).
  void visibilityChanged(const QModelIndex& index, bool visible);

 private:
  bool searchActive() const;
  // Creates the node's Extra when it has none (its level list from its parent's).
  void expanding(TTreeNodeData& node);
  std::int32_t initChildren(TTreeNodeData& node);
  std::int32_t CountChildren(TTreeNodeData& node, const TIntList* prepended);
  bool linkChildren(TTreeNodeData& node);
  void makeChildren(TTreeNodeData& parent, std::int32_t count);
  void initNode(TTreeNodeData& parent, TTreeNodeData& node);
  bool NodeHasChildren(std::u16string_view spec, std::int32_t ref) const;
  // A recount from the root: the children made so far, and theirs under visible nodes, are visited by
  // refreshStep in tree order.
  void RefreshChildren();
  // Counts one node again and sets its visibility; with noHits its range is known to hold none. True when
  // its children are to be visited too.
  bool refreshNode(TTreeNodeData& node, bool noHits);
  void idleStep();
  // The node's count under the search that ran last, worked out now when the recount has not reached it.
  std::int32_t currentHits(TTreeNodeData& node);
  void setHidden(TTreeNodeData& node, bool hidden);
  // Tells the views that the texts of the node's children, and theirs below, changed.
  void textsChanged(const TTreeNodeData& node);
  std::u16string caption(TTreeNodeData& node) const;
  std::u16string frame(TTreeNodeData& node, std::u16string_view attribute, std::int32_t level) const;
  std::int32_t depth(const TTreeNodeData& node) const;
  void exportNode(TTreeNodeData& node, std::int32_t level, TWideStringList& lines);

  TSorvaneDB& book_;
  std::unique_ptr<TTreeNodeData> root_;
  std::int32_t treeRef_;
  std::int32_t totalVoffs_ = 0;
  std::int32_t convMode_ = 0;
  TSearch* search_ = nullptr;
  std::u16string linkAttribute_;
  std::int32_t searchSerial_ = 0;
  bool linkList_ = false;
  bool hideNoHit_ = false;
  // The recount in progress: per level, the node whose children are being visited, the next child, and
  // whether the node's range holds no hits.
  struct RefreshFrame {
    TTreeNodeData* node;
    std::size_t next;
    bool noHits;
  };
  std::vector<RefreshFrame> pending_;
  QTimer idleTimer_;
};

}  // namespace sorvane

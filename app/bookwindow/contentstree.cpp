/*
 * A Qt item model over one contents-tree definition of a book, built level by level as the view
 * expands its nodes. A node's children are the tags of its level that fall within the node's text
 * range, or the links into a referenced book, or, under a link attribute, the matching references
 * placed first. Under a search, each node counts the hits in its range. A serial number marks
 * counts as stale, and a recount walks the tree from a stack of frames, either at once or a few
 * nodes per idle turn, hiding rows without hits when asked. Row texts are built when first shown,
 * from per-level prefix and suffix templates, the node's caption and its count. Export writes them
 * as tab-indented lines.
 */
#include "app/bookwindow/contentstree.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/common/errorguard.h"
#include "engine/basetype.h"
#include "engine/search.h"
#include "engine/searchscheme.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "engine/widetext.h"

namespace sorvane {

namespace {

// The search goes on after the inserted text, so a replacement that itself contains the pattern is
// not replaced again. For example, "$#;." with "3" gives "3.".
void replaceAll(std::u16string& text, std::u16string_view what, std::u16string_view with) {
  for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// The level tag of a list: its first item without one trailing ".".
std::u16string levelTag(std::u16string_view spec) {
  // For example, an item "juan." gives "juan"; only one dot is removed, so "a.." gives "a.".
  std::u16string tag = firstcommaitem(spec);
  if (tag.ends_with(u'.')) tag.pop_back();
  return tag;
}

// A file named by attribute "f": its name without the folders.
std::u16string fileNamePart(std::u16string_view path) {
  // For example, "img/sub/b.png" gives "b.png"; a path with no slash or backslash is returned
  // whole.
  const std::size_t slash = path.find_last_of(u"/\\");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// totalVoffs_ is the last line's offset plus one, and never below 1. The root takes the tree
// definition itself as its node and its "t" attribute as the spec of the top level. The root is
// built and fetched here, so the top level exists before any view asks for it.
TContentsModel::TContentsModel(TSorvaneDB& book, std::int32_t treeRef, QObject* parent)
    : QAbstractItemModel(parent), book_(book), root_(std::make_unique<TTreeNodeData>()), treeRef_(treeRef) {
  const std::int32_t lastLine = book_.text().linecount();
  totalVoffs_ = std::max(0, book_.text().linevoff(lastLine)) + 1;
  root_->Ref = treeRef;
  root_->Extra = std::make_unique<TNodeExtra>();
  root_->Extra->Ref = treeRef;
  root_->Extra->ChildSpec = book_.getattr(treeRef, u"t");
  root_->HasChildren = true;
  root_->Fetched = true;
  makeChildren(*root_, CountChildren(*root_, nullptr));
  // An interval of 0 runs idleStep on each turn of the event loop until the timer is stopped.
  idleTimer_.setInterval(0);
  connect(&idleTimer_, &QTimer::timeout, this, &TContentsModel::idleStep);
}

// All children exist before any is set up, because a top-level node's range is read from its next
// sibling. A child with no reference left in ChildRefs gets Ref 0, and its row text is empty.
void TContentsModel::makeChildren(TTreeNodeData& parent, std::int32_t count) {
  const std::vector<std::int32_t>& refs = parent.Extra->ChildRefs;
  for (std::int32_t i = 0; i < count; ++i) {
    auto child = std::make_unique<TTreeNodeData>();
    child->Parent = &parent;
    child->Index = i;
    // Every sibling's reference first: a top-level node's range ends where its next sibling starts.
    child->Ref = std::size_t(i) < refs.size() ? refs[std::size_t(i)] : 0;
    parent.Children.push_back(std::move(child));
  }
  for (auto& child : parent.Children) initNode(parent, *child);
}

TContentsModel::~TContentsModel() = default;

bool TContentsModel::searchActive() const {
  return search_ != nullptr && search_->hasterms();
}

// The recount over the whole loaded tree is done at once, before the call returns.
void TContentsModel::setSearch(TSearch* search, std::u16string linkAttribute) {
  search_ = search;
  linkAttribute_ = std::move(linkAttribute);
  refreshHits();
}

void TContentsModel::setConversionMode(std::int32_t mode) {
  // Only a change of mode signals every loaded row's text again.
  if (mode == convMode_) return;
  convMode_ = mode;
  textsChanged(*root_);
}

// One dataChanged signal per level, covering all children of the node, then the same for each
// child.
void TContentsModel::textsChanged(const TTreeNodeData& node) {
  if (node.Children.empty()) return;
  const QModelIndex parent = indexOf(node);
  emit dataChanged(index(0, 0, parent), index(int(node.Children.size()) - 1, 0, parent), {Qt::DisplayRole});
  for (const std::unique_ptr<TTreeNodeData>& child : node.Children) textsChanged(*child);
}

void TContentsModel::setHideNoHit(bool hide) {
  hideNoHit_ = hide;
  refreshHits();
}

void TContentsModel::refreshHits() {
  RefreshChildren();
  refreshStep(std::numeric_limits<std::size_t>::max());
}

// The same recount as refreshHits, but spread over idle turns, kIdleNodes nodes per turn.
void TContentsModel::refreshHitsWhenIdle() {
  RefreshChildren();
  // The rows shown are painted again at once, each counting its node.
  if (!root_->Children.empty()) emit dataChanged(index(0, 0), index(int(root_->Children.size()) - 1, 0));
  idleTimer_.start();
}

void TContentsModel::idleStep() {
  // refreshStep returns true while nodes remain. An error makes Guarded return false, which ends
  // the walk the same way as finishing it.
  if (Guarded(
          this, [&] { return refreshStep(kIdleNodes); }, false))
    return;
  // Done, or the book could not be read (reported once): no more turns.
  idleTimer_.stop();
  pending_.clear();
}

// ---- Building the levels ----

void TContentsModel::expanding(TTreeNodeData& node) {
  // A node's extra data is built once, on its first expansion; its child spec comes from its
  // caption under the parent's spec.
  if (node.Extra) return;
  const TNodeExtra& parentExtra = *node.Parent->Extra;
  node.Extra = std::make_unique<TNodeExtra>();
  node.Extra->Ref = node.Ref;
  node.Extra->ChildSpec = book_.nodecaption(node.Ref, parentExtra.ChildSpec);
}

bool TContentsModel::linkChildren(TTreeNodeData& node) {
  const auto referenced = book_.referencedbooks();
  // Links are used only when the link list is on, the book references other books, and the node
  // has no level of its own below it. Only the first referenced book is read.
  if (!linkList_ || referenced.empty() || !node.Extra->ChildSpec.empty()) return false;
  std::int32_t start = 0, end = 0;
  NodeTextRange(node, start, end);
  TSorvaneDB* other = referenced.front();
  // A link into this book is written "<identifier>?<place>", so the identifier alone matches none.
  const std::string id = book_.identifier();
  const TIntList links = other->resolvelinks(book_, start, std::u16string(id.begin(), id.end()) + u"?", end);
  TNodeExtra& extra = *node.Extra;
  extra.LinkDb = other;
  extra.ChildRefs.clear();
  extra.LinkTargets.clear();
  for (std::int32_t i = 0; i < links.getcount(); ++i) {
    extra.ChildRefs.push_back(links.get(i));
    // ChildRefs holds the links themselves and LinkTargets the places they lead to in the other
    // book, index by index; caption() reads the two together. The method returns true even when no
    // link is found, and then the node has no children.
    extra.LinkTargets.push_back(std::int32_t(links.getobject(i)));
  }
  return true;
}

std::int32_t TContentsModel::initChildren(TTreeNodeData& node) {
  expanding(node);
  if (linkChildren(node)) return std::int32_t(node.Extra->ChildRefs.size());
  // Under a link attribute, references of the book whose link attribute equals this node's "o"
  // attribute come before the node's own children.
  if (linkAttribute_.empty()) return CountChildren(node, nullptr);
  const std::u16string value = GetAttribute(book_.gettag(node.Extra->Ref), u"o");
  const TIntList prepended = book_.findrefsbyattr(linkAttribute_, value);
  return CountChildren(node, &prepended);
}

std::int32_t TContentsModel::CountChildren(TTreeNodeData& node, const TIntList* prepended) {
  TNodeExtra* extra = node.Extra.get();
  if (!extra) return 0;
  // The root spans the whole text, 0 to totalVoffs_; any other node spans its own range.
  std::int32_t start = 0, end = totalVoffs_;
  if (&node != root_.get()) NodeTextRange(node, start, end);
  const std::u16string& spec = extra->ChildSpec;
  // A spec of "." means no level below. An empty spec gives children only when there are prepended
  // references, and then only those, because an empty tag has no list.
  if (spec == u"." || (spec.empty() && !prepended)) return 0;
  const std::u16string tag = levelTag(spec);
  TPackedList* list = tag.empty() ? nullptr : book_.gettaglist(tag);
  const std::int32_t n = list ? book_.counttag(tag, start, end) : 0;
  extra->ChildRefs.clear();
  if (prepended)
    for (std::int32_t i = 0; i < prepended->getcount(); ++i) extra->ChildRefs.push_back(prepended->get(i));
  if (n > 0) {
    list->seekafter(start > 0 ? start - 1 : start);
    // At most the counted number of tags are taken, fewer if the list runs out first. Each tag's
    // list position is turned into its reference.
    for (std::int32_t k = 0; k < n && !list->eof(); ++k) {
      extra->ChildRefs.push_back(book_.tagref(tag, list->currentindex()));
      list->next();
    }
  }
  return std::int32_t(extra->ChildRefs.size());
}

// The node has no children when the spec is empty or names only the node's own level: a node whose
// tag is "juan", under spec "juan.", gives false.
bool TContentsModel::NodeHasChildren(std::u16string_view spec, std::int32_t ref) const {
  return !spec.empty() && spec != book_.decodetagref(ref).name + u".";
}

// The cached range and extra data are cleared before the count, so the range is worked out anew.
// Nodes are hidden here only without a link attribute.
void TContentsModel::initNode(TTreeNodeData& parent, TTreeNodeData& node) {
  const TNodeExtra& list = *parent.Extra;
  node.Hits = -1;
  node.RangeStart = 0;
  node.Extra.reset();
  node.HasChildren = NodeHasChildren(list.ChildSpec, node.Ref);
  node.Hits = NodeHitCount(node);
  node.HitsSerial = searchSerial_;
  node.Hidden = hideNoHit_ && searchActive() && node.Hits < 1 && linkAttribute_.empty();
}

// ---- Ranges and hits ----

void TContentsModel::NodeTextRange(TTreeNodeData& node, std::int32_t& start, std::int32_t& end) {
  // A stored range is reused, but a range that starts at offset 0 is worked out again each time.
  if (node.RangeStart != 0) {
    start = node.RangeStart;
    end = node.RangeEnd;
    return;
  }
  start = book_.resolvetagref(node.Ref);
  TTreeNodeData* parent = node.Parent;
  const bool lastChild = parent && std::size_t(node.Index) + 1 >= parent->Children.size();
  // A top-level node ends where its next sibling starts. Any other node ends at the start of the
  // reference after its own, and -1 there means the end of the text.
  if (parent == root_.get() && !lastChild)
    end = book_.resolvetagref(parent->Children[std::size_t(node.Index) + 1]->Ref);
  else
    end = book_.resolvetagref(node.Ref + 1);
  if (end == -1) end = totalVoffs_;
  // Example: a last child ends at 500 by its own next reference, and its parent's next reference
  // starts at 400, so the child ends at 400.
  if (lastChild && linkAttribute_.empty()) {
    // The last child ends no later than the next occurrence of any level above it.
    for (TTreeNodeData* up = parent; up && up != root_.get() && up->Extra && !up->Extra->ChildSpec.empty();
         up = up->Parent) {
      std::int32_t e = book_.resolvetagref(up->Ref + 1);
      if (e == -1) e = totalVoffs_;
      end = std::min(end, e);
    }
  }
  node.RangeStart = start;
  node.RangeEnd = end;
}

std::int32_t TContentsModel::NodeHitCount(TTreeNodeData& node) {
  // Without an active search the count is 0, and no range is worked out.
  if (!searchActive()) return 0;
  std::int32_t start = 0, end = 0;
  NodeTextRange(node, start, end);
  node.Hits = countbetween(*search_, start, end);
  return node.Hits;
}

std::int32_t TContentsModel::FocusLine(TTreeNodeData& node) {
  std::int32_t start = 0, end = 0;
  NodeTextRange(node, start, end);
  // Without hits, or without a search, the focus goes to the first line of the range. Otherwise it
  // goes to the line of the first hit after the search is sought to the range's start.
  if (currentHits(node) < 1 || !search_) return book_.text().linebyvoff(start);
  search_->seekafter(start);
  return book_.text().linebyvoff(search_->currentvalue());
}

void TContentsModel::setHidden(TTreeNodeData& node, bool hidden) {
  // The view is told only of a change; the signal carries whether the row is now shown.
  if (node.Hidden == hidden) return;
  node.Hidden = hidden;
  emit visibilityChanged(indexOf(node), !hidden);
}

std::int32_t TContentsModel::currentHits(TTreeNodeData& node) {
  // A count older than the current serial is counted again before it is returned.
  if (node.HitsSerial < searchSerial_) {
    node.HitsSerial = searchSerial_;
    node.Hits = NodeHitCount(node);
  }
  return node.Hits;
}

// Raising the serial makes every node's count stale. The walk starts again from the root with a
// single frame, and any walk under way is dropped.
void TContentsModel::RefreshChildren() {
  idleTimer_.stop();
  ++searchSerial_;
  pending_.assign(1, RefreshFrame{root_.get(), 0, false});
}

bool TContentsModel::refreshNode(TTreeNodeData& c, bool noHits) {
  if (searchSerial_ > c.HitsSerial) {
    c.HitsSerial = searchSerial_;
    // Under an ancestor without hits, the count is set to 0 without counting.
    c.Hits = noHits ? 0 : NodeHitCount(c);
  }
  bool hidden = hideNoHit_ && searchActive() && c.Hits == 0;
  // Under a link attribute, a node with children stays shown even without hits.
  if (hidden && c.HasChildren && !linkAttribute_.empty()) hidden = false;
  setHidden(c, hidden);
  // The walk goes down only into shown nodes that are already fetched and have children. A level
  // fetched later counts itself in initNode.
  return !hidden && c.Fetched && !c.Children.empty();
}

// The walk is depth-first from a stack of frames, and nodes is the number of children it may still
// visit. It returns true when that budget runs out with work left, and false once the stack is
// empty.
bool TContentsModel::refreshStep(std::size_t nodes) {
  while (!pending_.empty()) {
    RefreshFrame& frame = pending_.back();
    TTreeNodeData& parent = *frame.node;
    if (frame.next == parent.Children.size()) {
      pending_.pop_back();
      // When a frame ends, its whole row of children is signalled once.
      if (!parent.Children.empty())
        emit dataChanged(indexOf(*parent.Children.front()), indexOf(*parent.Children.back()));
      continue;
    }
    if (nodes == 0) return true;
    --nodes;
    TTreeNodeData& child = *parent.Children[frame.next++];
    // A node without hits has none below it either: its children are not counted, but they are still
    // visited, so that no count or hidden row of an earlier search stays behind.
    if (refreshNode(child, frame.noHits))
      pending_.push_back({&child, 0, child.Hits < 1 && linkAttribute_.empty()});
  }
  return false;
}

// ---- Node text ----

std::int32_t TContentsModel::depth(const TTreeNodeData& node) const {
  // Top-level nodes have depth 0; the root is not counted.
  std::int32_t d = 0;
  for (const TTreeNodeData* up = node.Parent; up && up != root_.get(); up = up->Parent) ++d;
  return d;
}

std::u16string TContentsModel::frame(TTreeNodeData& node, std::u16string_view attribute,
                                     std::int32_t level) const {
  // The attribute name carries the level: prefix "pf" at level 2 looks up "pf2". RangeStart must
  // already be set, as nodeText ensures by asking for the range first.
  std::u16string templ = book_.getattr(treeRef_, std::u16string(attribute) + IntToStr(level));
  // Without one for the level, the nearest one of the tree definitions at or before the node.
  if (templ.empty()) templ = book_.lastattrbefore(treeRef_, attribute, node.RangeStart + 1, -1);
  return templ.empty() ? templ : book_.expandtemplate(node.RangeStart + 1, templ);
}

std::u16string TContentsModel::caption(TTreeNodeData& node) const {
  const TNodeExtra* parentExtra = node.Parent ? node.Parent->Extra.get() : nullptr;
  // A link child reads "index.caption:heading", for example "3." then the target's caption without
  // tags, a colon, and the heading at the target.
  if (parentExtra && parentExtra->LinkDb && std::size_t(node.Index) < parentExtra->LinkTargets.size()) {
    const TSorvaneDB& other = *parentExtra->LinkDb;
    const std::int32_t target = parentExtra->LinkTargets[std::size_t(node.Index)];
    return IntToStr(node.Index + 1) + u"." + StripTags(other.tagcaption(target, convMode_, 0)) + u":" +
           other.headingat(other.resolvetagref(target));
  }
  // Without a caption, the first non-empty of the "id" attribute, the "n" attribute and the file
  // name from "f" is used.
  std::u16string text = book_.tagcaption(node.Ref, convMode_, 0);
  if (text.empty()) text = book_.getattr(node.Ref, u"id");
  if (text.empty()) text = book_.getattr(node.Ref, u"n");
  if (text.empty()) text = fileNamePart(book_.getattr(node.Ref, u"f"));
  return text;
}

std::u16string TContentsModel::nodeText(TTreeNodeData& node) {
  if (node.Ref == 0) return {};
  std::int32_t start = 0, end = 0;
  NodeTextRange(node, start, end);
  const std::int32_t level = depth(node) + 1;
  std::u16string prefix = frame(node, u"pf", level);
  const std::u16string suffix = frame(node, u"sf", level);
  // A node with children and no prefix template is numbered: the third child gets "3.".
  if (prefix.empty() && node.HasChildren) prefix = u"$#;.";
  replaceAll(prefix, u"$#;", IntToStr(node.Index + 1));
  std::u16string text = prefix + caption(node) + suffix;
  const std::int32_t hits = currentHits(node);
  // Under a link attribute, only leaves show their count. The count is added as "(5)", and only
  // while a search is active.
  const bool showCount = linkAttribute_.empty() ? hits > 0 : !node.HasChildren && hits > 0;
  if (searchActive() && showCount) text += u"(" + IntToStr(hits) + u")";
  return text;
}

// ---- Export ----

void TContentsModel::exportNode(TTreeNodeData& node, std::int32_t level, TWideStringList& lines) {
  // Every level is fetched, so the export covers the whole tree. A hidden node writes no line, but
  // its children are still walked.
  fetchMore(indexOf(node));
  if (!node.Hidden) lines.Add(std::u16string(std::size_t(level), u'\t') + nodeText(node));
  for (auto& child : node.Children) exportNode(*child, level + 1, lines);
}

void TContentsModel::ExportLines(TWideStringList& lines) {
  // The rows left out are those without hits under the last search: a recount still under way ends first.
  refreshStep(std::numeric_limits<std::size_t>::max());
  // Top-level nodes are written with no tab.
  for (auto& child : root_->Children) exportNode(*child, 0, lines);
}

// ---- The item model ----

TTreeNodeData* TContentsModel::node(const QModelIndex& index) const {
  // An invalid index stands for the root.
  return index.isValid() ? static_cast<TTreeNodeData*>(index.internalPointer()) : root_.get();
}

QModelIndex TContentsModel::indexOf(const TTreeNodeData& node) const {
  if (&node == root_.get()) return {};
  return createIndex(node.Index, 0, const_cast<TTreeNodeData*>(&node));
}

QModelIndex TContentsModel::index(int row, int column, const QModelIndex& parent) const {
  const TTreeNodeData* p = node(parent);
  // The model has one column; a row outside the parent's children gives an invalid index.
  if (column != 0 || row < 0 || std::size_t(row) >= p->Children.size()) return {};
  return createIndex(row, 0, p->Children[std::size_t(row)].get());
}

QModelIndex TContentsModel::parent(const QModelIndex& child) const {
  const TTreeNodeData* n = node(child);
  // A top-level node's parent is the root, whose index is invalid.
  return n->Parent ? indexOf(*n->Parent) : QModelIndex();
}

int TContentsModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return int(node(parent)->Children.size());
}

int TContentsModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TContentsModel::hasChildren(const QModelIndex& parent) const {
  const TTreeNodeData* n = node(parent);
  // Before its level is fetched, a node's expand mark follows HasChildren; after that it follows
  // the children actually made.
  return n->Fetched ? !n->Children.empty() : n->HasChildren;
}

bool TContentsModel::canFetchMore(const QModelIndex& parent) const {
  const TTreeNodeData* n = node(parent);
  return n->HasChildren && !n->Fetched;
}

void TContentsModel::fetchMore(const QModelIndex& parent) {
  TTreeNodeData& n = *node(parent);
  if (!n.HasChildren || n.Fetched) return;
  // Fetched is set before the work is done, so a level that failed is not tried again.
  n.Fetched = true;
  // Qt asks from inside the view: a level that cannot be read is reported and shows no children.
  const std::int32_t count = Guarded(
      this, [&] { return initChildren(n); }, 0);
  if (count <= 0) {
    // The expand mark goes away: the node has no children after all.
    emit dataChanged(parent, parent);
    return;
  }
  beginInsertRows(parent, 0, count - 1);
  // The rows are there before their nodes are worked out; a node that cannot be is left blank.
  Guarded(this, [&] { makeChildren(n, count); });
  endInsertRows();
  // Children made under an active search that hides nodes without hits start hidden: the view is told, as
  // for a node hidden later, so that it shows exactly the nodes with hits.
  for (const auto& child : n.Children)
    if (child->Hidden) emit visibilityChanged(indexOf(*child), false);
}

QVariant TContentsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  // Texts are worked out when first shown; ranges and counts are kept in the node.
  auto* self = const_cast<TContentsModel*>(this);
  TTreeNodeData& n = *node(index);
  // A row that failed once stays blank, without a new error report each time it is painted.
  if (n.Unreadable) return {};
  QVariant text = Guarded(
      this, [&] { return QVariant(QString::fromStdU16String(self->nodeText(n))); }, QVariant());
  // A failed text leaves an invalid QVariant, and that marks the row as unreadable.
  n.Unreadable = !text.isValid();
  return text;
}

}  // namespace sorvane

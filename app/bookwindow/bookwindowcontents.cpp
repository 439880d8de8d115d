/*
 * Each page's contents tree is made here as a TContentsView over a TContentsModel that this part
 * owns, while the view belongs to its page. A change of the current node goes through
 * treeFocusChanged, which sets the focused range and line, shows the word count, may lock the main
 * viewer's range, moves the main viewer, and then either shows a link target in the second viewer
 * or lets the refer area follow the node. goTreeNodeByVoff goes the other way, from a book offset
 * to a node. The syncingTree_ flag is the state they share: while it is set, selection changes
 * made by the program skip treeFocusChanged.
 */
#include "app/bookwindow/bookwindowcontents.h"

#include <QScopedValueRollback>
#include <QTreeView>
#include <algorithm>

#include "app/bookwindow/bookwindowmenus.h"
#include "app/bookwindow/bookwindowparts.h"
#include "app/bookwindow/bookwindowsearch.h"
#include "app/bookwindow/bookwindowviewers.h"
#include "app/bookwindow/contentstree.h"
#include "app/bookwindow/contentsview.h"
#include "app/common/booksettings.h"
#include "app/common/errorguard.h"
#include "app/refer/referarea.h"
#include "app/search/searchpanel.h"
#include "engine/search.h"
#include "engine/vdb.h"
#include "render/textformatter.h"
#include "render/textviewer.h"

namespace sorvane {

namespace {

// The deepest contents-tree level the window follows an offset to.
constexpr std::size_t kMaxTreeLevels = 31;
// Keeps the low 24 bits of a tag-path entry; goTreeNodeByVoff takes them as the entry's 1-based
// occurrence number.
constexpr std::int32_t kOccurrenceMask = 0xFFFFFF;

}  // namespace

// Only references are kept, so the window, its widget and the refer area must outlive this part.
TBookWindowContents::TBookWindowContents(TBookWindowCore& window, QWidget& widget, TReferArea& refer)
    : window_(window), widget_(widget), refer_(refer) {}

// The contents models are complete here.
TBookWindowContents::~TBookWindowContents() = default;

void TBookWindowContents::Clear() {
  // Only the models are freed here; the tree views belong to their pages.
  models_.clear();
}

void TBookWindowContents::SelectFirst(QTreeView& tree) {
  const QModelIndex first = tree.model() ? tree.model()->index(0, 0) : QModelIndex();
  // Without a model or with an empty one, nothing is selected or shown.
  if (!first.isValid()) return;
  {
    // The selection is handled once, below, even when the node was selected already.
    const QScopedValueRollback<bool> busy(syncingTree_, true);
    tree.setCurrentIndex(first);
  }
  // Called here because the currentChanged handler returned early under the flag; this also works
  // when first was already current and no signal fired.
  treeFocusChanged(first);
}

QTreeView& TBookWindowContents::CreateTree(TTreeScheme& scheme, QWidget& page, int index, const QString& face,
                                           std::int32_t points) {
  // The main viewer must already have a formatter; a new model starts with its conversion mode.
  const TTextFormatter& main = *window_.Viewers().Main().formatter();
  // The window is the model's parent only so that the model's errors name the book; models_ owns it.
  auto model = std::make_unique<TContentsModel>(*window_.Db(), scheme.ref, &widget_);
  // These values are copied once here; later changes reach the model only through
  // SetConversionMode and SetHideNoHit.
  model->setConversionMode(main.convmode());
  model->setLinkList(scheme.linklist);
  model->setHideNoHit(window_.viewSettings().hidenohit);
  // An "@" scheme names the attribute that links its entries to their parents.
  model->setSearch(&scheme.search, scheme.spec.starts_with(u'@') ? scheme.search.nametext() : u"");
  auto* tree = new TContentsView(&page);
  tree->setObjectName(QStringLiteral("tree%1").arg(index + 1));
  tree->setHeaderHidden(true);
  tree->setFrameShape(QFrame::NoFrame);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QFont font(face);
  font.setPointSize(points);
  tree->setFont(font);
  tree->setModel(model.get());
  // The window is the context, so the handler goes with it, and Guarded reports any error the
  // handler raises.
  QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &widget_,
                   [this, tree](const QModelIndex& current) {
                     Guarded(&widget_, [&] {
                       // A node opens when it is selected.
                       tree->expand(current);
                       treeFocusChanged(current);
                     });
                   });
  // Rows the model hides (for example nodes without hits) are hidden in this tree only; the
  // connection goes with the tree.
  QObject::connect(
      model.get(), &TContentsModel::visibilityChanged, tree,
      [tree](const QModelIndex& at, bool visible) { tree->setRowHidden(at.row(), at.parent(), !visible); });
  models_.push_back(std::move(model));
  return *tree;
}

void TBookWindowContents::TreeToRoot() {
  QTreeView* tree = window_.Search().ActiveTree();
  // Without an active page tree there is nothing to reset.
  if (!tree) return;
  tree->collapseAll();
  tree->scrollToTop();
}

void TBookWindowContents::SetHideNoHit(bool hide) {
  for (const std::unique_ptr<TContentsModel>& model : models_) model->setHideNoHit(hide);
}

void TBookWindowContents::SetConversionMode(std::int32_t mode) {
  for (const std::unique_ptr<TContentsModel>& model : models_) model->setConversionMode(mode);
}

void TBookWindowContents::goTreeNodeByVoff(std::int32_t voff) {
  QTreeView* tree = window_.Search().ActiveTree();
  TContentsModel* model = window_.Search().ActiveTreeModel();
  TSorvaneDB* book = window_.Db();
  // Busy: a move of the tree that comes back here while the tree is being moved goes no further.
  if (!tree || !model || !book || syncingTree_) return;
  std::vector<std::int32_t> path;
  book->gettagpath(book->treecaption(voff), voff, path);
  // Deeper paths are cut, so the walk stops at level 31 at most.
  if (path.size() > kMaxTreeLevels) path.resize(kMaxTreeLevels);
  // Held for the whole walk, so setCurrentIndex below leaves the viewers where they are.
  const QScopedValueRollback<bool> busy(syncingTree_, true);
  tree->clearSelection();
  QModelIndex node;  // the root
  for (std::size_t k = 0; k < path.size(); ++k) {
    std::int32_t index = path[k] & kOccurrenceMask;
    // Below the top the occurrence counts from the first one inside the parent.
    if (k >= 1 && (path[k - 1] & kOccurrenceMask) != 0) {
      if (TPackedList* list = book->gettaglist(book->decodetagref(path[k]).name)) {
        list->valuebefore(book->resolvetagref(path[k - 1]) + 1);
        index -= list->currentindex();
      }
    }
    // Children are loaded lazily; without this fetch, rowCount could still report none.
    if (model->canFetchMore(node)) model->fetchMore(node);
    if (node.isValid()) tree->expand(node);
    const int rows = model->rowCount(node);
    // A level with no rows ends the walk at the deepest node reached so far.
    if (rows == 0) break;
    // Out-of-range occurrences pick the nearest row: index 0 gives row 0, and index 9 with 4 rows
    // gives row 3.
    node = model->index(std::clamp(index - 1, 0, rows - 1), 0, node);
  }
  // An empty path leaves the root, so the selection stays cleared.
  if (!node.isValid()) return;
  tree->setCurrentIndex(node);
  tree->scrollTo(node);
}

void TBookWindowContents::treeFocusChanged(const QModelIndex& current) {
  if (syncingTree_ || !current.isValid()) return;
  // The index gives only a const model, and a tree of another model type is ignored.
  auto* model = qobject_cast<TContentsModel*>(const_cast<QAbstractItemModel*>(current.model()));
  if (!model) return;
  TTreeNodeData& node = *model->node(current);
  model->NodeTextRange(node, focusedStart_, focusedEnd_);
  // A range of 120 to 450 shows 330 from 120.
  window_.Menus().ShowWordCount(focusedEnd_ - focusedStart_, focusedStart_);
  const bool lockRange = window_.viewSettings().lockrange;
  TTextViewer& main = window_.Viewers().Main();
  // A node with no range (end 0) leaves the lock as it is.
  if (lockRange && focusedEnd_ > 0) main.LockRangeByOffset(focusedStart_, focusedEnd_);
  focusedLine_ = model->FocusLine(node);
  // A node with no line of its own falls back to the first line of the locked range.
  if (focusedLine_ < 1) focusedLine_ = main.formatter()->lockedfirst();
  // Shows one line above the focus line: 10 goes to 9, and 1 stays at 1.
  main.goline(std::max(1, focusedLine_ - 1));
  // With no refer tab current, or when the node was a link shown in the second viewer, the refer
  // area is left alone.
  if (refer_.tabs().current() < 0 || showLinkTarget(node)) return;
  const TFrmSearch* panel = window_.Search().ActivePanel();
  // The refer area follows the node only when the active panel holds a search with terms.
  if (panel && panel->search() && panel->search()->hasterms())
    refer_.followNode(focusedStart_, focusedEnd_, focusedLine_, lockRange);
}

bool TBookWindowContents::showLinkTarget(const TTreeNodeData& node) {
  const TNodeExtra* parent = node.Parent ? node.Parent->Extra.get() : nullptr;
  // Only a child whose parent carries a linking book and a target for the child's index qualifies.
  if (!parent || !parent->LinkDb || std::size_t(node.Index) >= parent->LinkTargets.size()) return false;
  TTextViewer& second = window_.Viewers().Second();
  // The linking book is held open with this one, for as long as the window shows it.
  if (second.book() != parent->LinkDb) second.setdoc(*parent->LinkDb);
  second.godocnode_addhistory(parent->LinkTargets[std::size_t(node.Index)], 0);
  return true;
}

}  // namespace sorvane

#include "app/contentstree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"
#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Three levels under one tree definition: parts, volumes and chapters; chapters are leaves. The second
// definition's level list is "." (no children at all).
const std::vector<std::u16string> kNestedBook = {
    u"<TREE n=\"目錄\" t=\"部,卷,篇.\" />",
    u"<TREE n=\"空\" t=\".\" />",
    u"<部 t=\"經部\">經部",
    u"<卷 t=\"卷一\">卷一",
    u"<篇 t=\"學而\">學而時習之</篇>",
    u"<篇 t=\"為政\">為政以德</篇>",
    u"</卷><卷 t=\"卷二\">卷二",
    u"<篇 t=\"八佾\">八佾舞於庭</篇>",
    u"</卷></部><部 t=\"史部\">史部",
    u"<卷 t=\"卷三\">卷三",
    u"<篇 t=\"里仁\">里仁為美，學而後知</篇>",
    u"</卷></部>",
};

class ContentsTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempFolder;
    bookwriter::BookOptions options;
    options.title = u"Nested";
    bookwriter::makeBook(kNestedBook, options).writeTo(*folder_ / "nested.vdb");
    book_ = TSorvaneDB::Create(*folder_ / "nested.vdb").release();
  }
  static void TearDownTestSuite() {
    delete book_;
    delete folder_;
  }

  std::unique_ptr<TContentsModel> makeModel(std::int32_t tree = 1) const {
    return std::make_unique<TContentsModel>(*book_, book_->tagref(u"TREE", tree));
  }
  // Expands the node at index and returns its row count.
  static int expand(TContentsModel& model, const QModelIndex& index) {
    if (model.canFetchMore(index)) model.fetchMore(index);
    return model.rowCount(index);
  }
  static std::string text(const TContentsModel& model, const QModelIndex& index) {
    return model.data(index).toString().toStdString();
  }
  std::int32_t start(std::u16string_view tag, std::int32_t n) const {
    return book_->resolvetagref(book_->tagref(tag, n));
  }

  static test::TempFolder* folder_;
  static TSorvaneDB* book_;
};

test::TempFolder* ContentsTree::folder_ = nullptr;
TSorvaneDB* ContentsTree::book_ = nullptr;

TEST_F(ContentsTree, EachLevelTakesItsTagFromTheLevelListAndTheLastLevelHasNoExpandMark) {
  auto model = makeModel();
  ASSERT_EQ(model->rowCount(), 2);
  const QModelIndex part1 = model->index(0, 0), part2 = model->index(1, 0);
  // A node with children and no prefix attribute shows its position.
  EXPECT_EQ(text(*model, part1), "1.經部");
  EXPECT_EQ(text(*model, part2), "2.史部");
  EXPECT_TRUE(model->hasChildren(part1));

  ASSERT_EQ(expand(*model, part1), 2);
  const QModelIndex volume1 = model->index(0, 0, part1);
  EXPECT_EQ(text(*model, volume1), "1.卷一");
  EXPECT_EQ(text(*model, model->index(1, 0, part1)), "2.卷二");
  EXPECT_EQ(model->node(volume1)->Extra, nullptr);

  ASSERT_EQ(expand(*model, volume1), 2);
  const QModelIndex chapter = model->index(1, 0, volume1);
  EXPECT_EQ(text(*model, model->index(0, 0, volume1)), "學而");
  EXPECT_EQ(text(*model, chapter), "為政");
  // The level list of a volume's children is the chapters' own tag with a dot: leaves.
  EXPECT_EQ(model->node(volume1)->Extra->ChildSpec, u"篇.");
  EXPECT_FALSE(model->hasChildren(chapter));
  EXPECT_FALSE(model->canFetchMore(chapter));
  EXPECT_EQ(model->parent(chapter), volume1);
  EXPECT_EQ(model->parent(volume1), part1);

  ASSERT_EQ(expand(*model, part2), 1);
  ASSERT_EQ(expand(*model, model->index(0, 0, part2)), 1);
  EXPECT_EQ(text(*model, model->index(0, 0, model->index(0, 0, part2))), "里仁");
}

TEST_F(ContentsTree, ChildrenAreCountedOnlyWhenTheirNodeIsExpanded) {
  auto model = makeModel();
  const QModelIndex part1 = model->index(0, 0);
  TTreeNodeData& node = *model->node(part1);
  EXPECT_EQ(model->rowCount(part1), 0);
  EXPECT_TRUE(model->canFetchMore(part1));
  EXPECT_FALSE(node.Fetched);
  EXPECT_EQ(node.Extra, nullptr);
  model->fetchMore(part1);
  EXPECT_TRUE(node.Fetched);
  ASSERT_NE(node.Extra, nullptr);
  EXPECT_EQ(node.Extra->ChildRefs,
            (std::vector<std::int32_t>{book_->tagref(u"卷", 1), book_->tagref(u"卷", 2)}));
  EXPECT_FALSE(model->canFetchMore(part1));
  // The other part is still untouched.
  EXPECT_FALSE(model->node(model->index(1, 0))->Fetched);
}

TEST_F(ContentsTree, ALevelListOfADotGivesNoChildren) {
  auto model = makeModel(2);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_FALSE(model->hasChildren());
}

TEST_F(ContentsTree, TheLastChildEndsWhereTheNextOccurrenceOfAnAncestorBegins) {
  auto model = makeModel();
  const QModelIndex part1 = model->index(0, 0);
  expand(*model, part1);
  const QModelIndex volume2 = model->index(1, 0, part1);
  expand(*model, volume2);
  std::int32_t from = 0, to = 0;
  // A top-level node ends where its next sibling starts, the last one at the end of the book.
  model->NodeTextRange(*model->node(part1), from, to);
  EXPECT_EQ(from, start(u"部", 1));
  EXPECT_EQ(to, start(u"部", 2));
  model->NodeTextRange(*model->node(model->index(1, 0)), from, to);
  EXPECT_EQ(to, model->totalVoffs());
  // The last chapter of volume 2 would run to the next chapter, in part 2; the next part ends it first.
  model->NodeTextRange(*model->node(model->index(0, 0, volume2)), from, to);
  EXPECT_EQ(from, start(u"篇", 3));
  EXPECT_EQ(to, start(u"部", 2));
  EXPECT_LT(to, start(u"篇", 4));
}

TEST_F(ContentsTree, NodesShowTheirHitCountsAndHideWithoutHitsWhenAsked) {
  auto model = makeModel();
  TSearch search;
  search.execute(*book_, u"學而");
  ASSERT_EQ(search.count(), 2);
  model->setSearch(&search, {});
  EXPECT_EQ(text(*model, model->index(0, 0)), "1.經部(1)");
  EXPECT_EQ(text(*model, model->index(1, 0)), "2.史部(1)");
  const QModelIndex part1 = model->index(0, 0);
  expand(*model, part1);
  EXPECT_EQ(text(*model, model->index(0, 0, part1)), "1.卷一(1)");
  EXPECT_EQ(text(*model, model->index(1, 0, part1)), "2.卷二");

  std::vector<std::pair<int, bool>> changes;
  QObject::connect(
      model.get(), &TContentsModel::visibilityChanged,
      [&](const QModelIndex& index, bool visible) { changes.emplace_back(index.row(), visible); });
  model->setHideNoHit(true);
  EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_FALSE(model->nodeVisible(*model->node(model->index(1, 0, part1))));

  // The line to show is that of the node's first hit.
  TTreeNodeData& volume1 = *model->node(model->index(0, 0, part1));
  search.seekafter(0);
  EXPECT_EQ(model->FocusLine(volume1), book_->text().linebyvoff(search.currentvalue()));

  // Without an active search no count is shown and every node is visible again.
  search.clear();
  model->refreshHits();
  EXPECT_EQ(text(*model, part1), "1.經部");
  EXPECT_TRUE(model->nodeVisible(*model->node(model->index(1, 0, part1))));
  EXPECT_EQ(model->FocusLine(volume1), book_->text().linebyvoff(start(u"卷", 1)));
}

}  // namespace
}  // namespace sorvane

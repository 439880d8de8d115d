#include "app/bookwindow/contentstree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"
#include "engine/vdb.h"
#include "engine/widetext.h"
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

// A tree far larger than one idle turn counts: 2,000 chapters, every third one holding 甲 twice.
class ContentsTreeIdle : public ::testing::Test {
 protected:
  static constexpr int kChapters = 2000;

  static void SetUpTestSuite() {
    std::vector<std::u16string> lines = {u"<TREE n=\"目錄\" t=\"篇.\" />"};
    for (int i = 0; i < kChapters; ++i)
      lines.push_back(u"<篇 t=\"" + IntToStr(i + 1) + u"\">" + (i % 3 == 0 ? u"甲乙甲" : u"乙丙") + u"</篇>");
    folder_ = new test::TempFolder;
    bookwriter::makeBook(lines, {}).writeTo(*folder_ / "large.vdb");
    book_ = TSorvaneDB::Create(*folder_ / "large.vdb").release();
  }
  static void TearDownTestSuite() {
    delete book_;
    delete folder_;
  }

  std::unique_ptr<TContentsModel> makeModel(TSearch& search) const {
    auto model = std::make_unique<TContentsModel>(*book_, book_->tagref(u"TREE", 1));
    model->setSearch(&search, {});
    return model;
  }
  // The count each chapter holds, as the node's record keeps it.
  static std::vector<std::int32_t> counts(TContentsModel& model) {
    std::vector<std::int32_t> hits;
    for (const auto& node : model.root().Children) hits.push_back(node->Hits);
    return hits;
  }
  // Runs turns of the event loop until the recount is done; the number of turns it took.
  static int turnsToFinish(TContentsModel& model) {
    int turns = 0;
    while (model.refreshPending() && turns < 100) {
      QCoreApplication::processEvents();
      ++turns;
    }
    return turns;
  }

  static test::TempFolder* folder_;
  static TSorvaneDB* book_;
};

test::TempFolder* ContentsTreeIdle::folder_ = nullptr;
TSorvaneDB* ContentsTreeIdle::book_ = nullptr;

TEST_F(ContentsTreeIdle, CountsAreFilledOverSeveralTurnsAndShownRowsAtOnce) {
  TSearch search;
  auto model = makeModel(search);
  ASSERT_EQ(model->rowCount(), kChapters);
  search.execute(*book_, u"甲");
  model->refreshHitsWhenIdle();
  ASSERT_TRUE(model->refreshPending());
  // A row shown before the recount reaches it counts its own node.
  EXPECT_EQ(model->data(model->index(1998, 0)).toString(), QStringLiteral("1999(2)"));

  const int turns = turnsToFinish(*model);
  EXPECT_GE(turns, 2);  // not all at once
  EXPECT_LT(turns, 100);
  std::vector<std::int32_t> expected;
  for (int i = 0; i < kChapters; ++i) expected.push_back(i % 3 == 0 ? 2 : 0);
  EXPECT_EQ(counts(*model), expected);
}

TEST_F(ContentsTreeIdle, ANewSearchMidwayStartsTheRecountAgain) {
  TSearch search;
  auto model = makeModel(search);
  model->setHideNoHit(true);
  search.execute(*book_, u"甲");
  model->refreshHitsWhenIdle();
  QCoreApplication::processEvents();
  ASSERT_TRUE(model->refreshPending());

  search.execute(*book_, u"丙");
  model->refreshHitsWhenIdle();
  turnsToFinish(*model);
  ASSERT_FALSE(model->refreshPending());
  // Every count and every hidden row is that of the second search, also where the first had got to.
  for (int i = 0; i < kChapters; ++i) {
    SCOPED_TRACE(i);
    const TTreeNodeData& node = *model->root().Children[std::size_t(i)];
    ASSERT_EQ(node.Hits, i % 3 == 0 ? 0 : 1);
    ASSERT_EQ(model->nodeVisible(node), i % 3 != 0);
  }
}

TEST_F(ContentsTreeIdle, ARecountAtOnceOrTheModelGoingEndsTheIdleOne) {
  TSearch search;
  auto model = makeModel(search);
  search.execute(*book_, u"甲");
  model->refreshHitsWhenIdle();
  model->refreshHits();
  EXPECT_FALSE(model->refreshPending());
  EXPECT_EQ(counts(*model)[0], 2);

  model->refreshHitsWhenIdle();
  model.reset();  // the window closing frees its trees
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace sorvane

/*
 * Checks the result models and the free rules beneath them without a window: emphasis thresholds,
 * grid font size, header press order, the scope, token, topic and context models, scope targets,
 * topic hits and export lines. The fixture writes the result book once per suite and opens it with
 * a formatter, whose tree schemes the tests fetch by caption. Those schemes are shared and changed
 * from test to test, so each test sets its own mode and query, mostly through countedVolumes.
 * ModelCheck wraps a model in Qt's model tester and gathers its warnings so a test can require
 * there are none.
 */
#include "app/search/resultmodels.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <memory>
#include <string>
#include <vector>

#include "engine/search.h"
#include "engine/srcpack.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/widestrings.h"
#include "render/textformatter.h"
#include "tests/app/search/resultbook.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

std::string u8(std::u16string_view text) {
  return utf16ToUtf8(text);
}

// Qt's model checks, reporting what they find as warnings that the test collects.
class ModelCheck {
 public:
  // complaints_ is static because a Qt message handler is a plain function with no object. The
  // constructor empties it and installs collect before building the tester, so the tester's first
  // checks are already caught.
  explicit ModelCheck(QAbstractItemModel& model) {
    complaints_.clear();
    previous_ = qInstallMessageHandler(&ModelCheck::collect);
    tester_ = std::make_unique<QAbstractItemModelTester>(
        &model, QAbstractItemModelTester::FailureReportingMode::Warning);
  }
  // The tester is destroyed first, so warnings given while it is torn down still reach collect;
  // then the earlier handler comes back. A second check empties the shared complaints, and
  // TokensAndTopicsAreListedByName closes its first check in a block before building the second.
  ~ModelCheck() {
    tester_.reset();
    qInstallMessageHandler(previous_);
  }
  static const std::vector<std::string>& complaints() { return complaints_; }

 private:
  static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug messages are dropped; warnings and anything worse count as complaints.
    if (type != QtDebugMsg) complaints_.push_back(message.toStdString());
  }
  static inline std::vector<std::string> complaints_;
  QtMessageHandler previous_ = nullptr;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST(ResultRules, ARangeFarAboveTheAverageIsRedAndFurtherAboveAlsoBold) {
  struct Case {
    std::int64_t hits, total, ranges;
    THitEmphasis emphasis;
  } cases[] = {
      // An average of 10.
      {40, 100, 10, THitEmphasis::None},
      {41, 100, 10, THitEmphasis::Red},
      {45, 100, 10, THitEmphasis::Red},
      {80, 100, 10, THitEmphasis::Red},
      {81, 100, 10, THitEmphasis::RedBold},
      // An average of 2.5: its fraction counts.
      {10, 25, 10, THitEmphasis::None},
      {11, 25, 10, THitEmphasis::Red},
      {21, 25, 10, THitEmphasis::RedBold},
      // No ranges listed: nothing to divide by.
      {5, 0, 0, THitEmphasis::None},
      {0, 100, 10, THitEmphasis::None},
      // Counts far beyond 32 bits of products.
      {2'000'000'000, 2'000'000'000, 1'000'000, THitEmphasis::RedBold},
  };
  // A range is red when its hits exceed 4 times the average, total/ranges, and also bold above 8
  // times. Equal counts do not qualify: 40 against an average of 10 is plain, and 80 is only red.
  // The average of 2.5 shows the division is not truncated, since an average of 2 would make 10
  // red. With 2e9 hits over 1e6 ranges the average is 2000, and hits times ranges is 2e15.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hits) + " of " + std::to_string(c.total) + " in " +
                 std::to_string(c.ranges));
    EXPECT_EQ(HitEmphasis(c.hits, c.total, c.ranges), c.emphasis);
  }
}

TEST(ResultRules, TheGridTextIsThreeQuartersOfTheViewerFontWithSmallTreeFontAndNeverBelowNine) {
  struct Case {
    std::int32_t base;
    bool small;
    std::int32_t size;
  } cases[] = {{16, true, 12},  {10, true, 9},   {14, true, 10}, {13, true, 9},
               {16, false, 16}, {12, false, 12}, {8, false, 9},  {0, false, 9}};
  // With the small font the size is the base times 3/4, rounded down (14 gives 10, 13 gives 9);
  // without it the size is the base itself. Either way it is at least 9, so 10 with the small
  // font, 8 and 0 all give 9.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + (c.small ? " small" : ""));
    EXPECT_EQ(GridFontSize(c.base, c.small), c.size);
  }
}

TEST(ResultRules, APressOnAHeaderOrdersByItsColumnAndASecondPressTurnsTheOrderRound) {
  // Columns: count, two column attributes, entry.
  struct Case {
    std::int32_t mode;
    int column;
    std::int32_t after;
  } cases[] = {{1, 0, 2}, {2, 0, -2}, {-2, 0, 2}, {2, 3, 1}, {1, 3, -1}, {-1, 3, 1},
               {2, 1, 3}, {3, 1, -3}, {-3, 1, 3}, {3, 2, 4}, {4, 2, -4}, {-4, 0, 2}};
  // For 4 columns, ±2 orders by the count column, ±1 by the entry (the last column), and ±(c+2) by
  // attribute column c. A press on the column of the current mode negates the mode. A press on
  // another column gives that column's positive mode, as -4 pressed on the count column gives 2.
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", column " + std::to_string(c.column));
    EXPECT_EQ(ScopeOrderAfterPress(c.mode, c.column, 4), c.after);
  }
}

class ResultModels : public ::testing::Test {
 protected:
  // One book and one formatter serve the whole suite; teardown resets the formatter before the
  // book it was built over, and the folder last.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::TempFolder>();
    test::writeResultBook(*folder_ / "r.vdb");
    book_ = TSorvaneDB::Create(*folder_ / "r.vdb");
    formatter_ = std::make_unique<TTextFormatter>(*book_);
  }
  static void TearDownTestSuite() {
    formatter_.reset();
    book_.reset();
    folder_.reset();
  }
  static TTreeScheme& scheme(std::u16string_view caption) {
    for (std::int32_t i = 0; i < formatter_->treeschemecount(); ++i)
      if (formatter_->treescheme(i)->caption == caption) return *formatter_->treescheme(i);
    // A caption with no scheme throws, which fails the calling test.
    throw std::logic_error("no such scheme");
  }
  static std::int32_t volume(int n) { return book_->tagref(u"卷", n); }
  static std::int32_t lineOf(std::int32_t ref) { return book_->text().linebyvoff(book_->resolvetagref(ref)); }
  // Counts 甲 over the volumes in the given order.
  static TTreeScheme& countedVolumes(std::int32_t mode, std::u16string_view query = u"甲") {
    TTreeScheme& volumes = scheme(u"卷次");
    // The scheme is the formatter's shared one, so its mode and search are overwritten. The search
    // must run before countbyrange counts its hits per range.
    volumes.mode = mode;
    volumes.search.execute(*book_, query);
    volumes.countbyrange();
    return volumes;
  }
  static std::vector<std::string> column(const TResultModel& model, int c) {
    std::vector<std::string> out;
    for (int row = 0; row < model.rowCount(); ++row) out.push_back(u8(model.cellText(row, c)));
    return out;
  }

  static inline std::unique_ptr<test::TempFolder> folder_;
  static inline std::unique_ptr<TSorvaneDB> book_;
  static inline std::unique_ptr<TTextFormatter> formatter_;
};

TEST_F(ResultModels, TheScopeTableListsHitsAttributesAndFramedCaptions) {
  TTreeScheme& volumes = countedVolumes(TSearchScheme::kByCount);
  TScopeTableModel model(*book_, volumes);
  ModelCheck check(model);
  model.refresh();
  ASSERT_EQ(model.rowCount(), test::kVolumes);
  ASSERT_EQ(model.columnCount(), 3);
  // In count order the first row is volume 5 with 40 hits, and the second is volume 9, whose
  // author is A0 since 9 mod 3 is 0.
  EXPECT_EQ(model.range(0), volume(5));
  EXPECT_EQ(u8(model.cellText(0, 0)), "40");
  EXPECT_EQ(u8(model.cellText(0, 1)), "A2");
  EXPECT_EQ(u8(model.cellText(0, 2)), " A2：卷5》");
  EXPECT_EQ(u8(model.cellText(1, 2)), " A0：卷9》");
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("12"));
  // The count and the column attributes in 9 points, the entry in the grid's size.
  EXPECT_EQ(model.data(model.index(0, 0), kCellSizeRole).toInt(), int(TCellSize::Small));
  EXPECT_EQ(model.data(model.index(0, 1), kCellSizeRole).toInt(), int(TCellSize::Small));
  EXPECT_EQ(model.data(model.index(0, 2), kCellSizeRole).toInt(), int(TCellSize::Grid));
  // Only the count column carries emphasis. 40 is above 8 times the 2.5625 average, 12 is above 4
  // times, and the third row's single hit is neither.
  EXPECT_EQ(model.emphasis(0, 0), THitEmphasis::RedBold);
  EXPECT_EQ(model.emphasis(1, 0), THitEmphasis::Red);
  EXPECT_EQ(model.emphasis(2, 0), THitEmphasis::None);
  EXPECT_EQ(model.emphasis(0, 2), THitEmphasis::None);
  // Past the rows: nothing.
  EXPECT_EQ(model.range(test::kVolumes), TSorvaneDB::kNoRef);
  EXPECT_TRUE(model.cellText(test::kVolumes, 0).empty());
  EXPECT_TRUE(model.cellText(0, 3).empty());
  EXPECT_TRUE(ModelCheck::complaints().empty());
}

TEST_F(ResultModels, TheCountColumnReadsTheRangesCountsInEveryOrder) {
  // Ordered by "au", the result data holds the address of each volume's value, not its count.
  TTreeScheme& volumes = countedVolumes(TSearchScheme::kFirstAttributeOrder);
  TScopeTableModel model(*book_, volumes);
  model.refresh();
  ASSERT_EQ(model.rowCount(), test::kVolumes);
  // Each row's count and author are checked against the book's own rule for its volume, found by
  // decoding the row's range reference.
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::int32_t n = book_->decodetagref(model.range(row)).n;
    SCOPED_TRACE("volume " + std::to_string(n));
    EXPECT_EQ(u8(model.cellText(row, 0)), std::to_string(test::hitsInVolume(n)));
    EXPECT_EQ(model.cellText(row, 1), test::authorOf(n));
  }
  // Larger values first: the A2 volumes lead.
  EXPECT_EQ(u8(model.cellText(0, 1)), "A2");
  EXPECT_EQ(u8(model.cellText(model.rowCount() - 1, 1)), "A0");
}

TEST_F(ResultModels, TheScopeHeaderMarksTheOrder) {
  TScopeTableModel model(*book_, scheme(u"卷次"));
  struct Case {
    std::int32_t mode;
    std::vector<std::string> header;
  } cases[] = {
      {2, {"頻▼", "au", "條目"}},  {-2, {"頻▲", "au", "條目"}}, {1, {"頻", "au", "條目▲"}},
      {-1, {"頻", "au", "條目▼"}}, {3, {"頻", "au▼", "條目"}},  {-3, {"頻", "au▲", "條目"}},
      {4, {"頻", "au", "條目"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // The model is made once and never refreshed, yet its header follows the scheme's current
    // mode; mode 4 marks none of the three columns.
    countedVolumes(c.mode);
    std::vector<std::string> header;
    for (int i = 0; i < model.columnCount(); ++i)
      header.push_back(model.headerData(i, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(header, c.header);
  }
}

TEST_F(ResultModels, ANewSearchIsShownWhenTheModelIsRefreshedAndNoResultsShowNoRows) {
  TTreeScheme& volumes = countedVolumes(TSearchScheme::kRangeOrder);
  TScopeTableModel model(*book_, volumes);
  ModelCheck check(model);
  model.refresh();
  EXPECT_EQ(model.rowCount(), test::kVolumes);
  // 丁 finds nothing, so countbyrange leaves no ranges.
  countedVolumes(TSearchScheme::kRangeOrder, u"丁");
  // Until it is refreshed the model keeps its rows; the rows the list no longer has read as empty.
  EXPECT_TRUE(model.rowsChanged());
  EXPECT_EQ(model.rowCount(), test::kVolumes);
  EXPECT_TRUE(model.cellText(0, 2).empty());
  EXPECT_EQ(model.emphasis(0, 0), THitEmphasis::None);
  // Refreshing takes the empty list: no rows and no pending change.
  model.refresh();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.rowsChanged());
  // 乙 stands in every volume, so all 32 rows come back.
  countedVolumes(TSearchScheme::kRangeOrder, u"乙");
  model.refresh();
  EXPECT_EQ(model.rowCount(), test::kVolumes);
  EXPECT_TRUE(ModelCheck::complaints().empty());
}

TEST_F(ResultModels, ARowLeadsToItsRangeAndTheLastRangeEndsAtTheBooksLastLine) {
  TTreeScheme& volumes = scheme(u"卷次");
  const std::int32_t lines = book_->text().linecount();
  struct Case {
    int volume;
    std::int32_t first, last;
  } cases[] = {
      {1, lineOf(volume(1)), lineOf(volume(2))},
      {9, lineOf(volume(9)), lineOf(volume(10))},
      {test::kVolumes, lineOf(volume(test::kVolumes)), lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume));
    // A row's target runs from its volume's first line to the next volume's first line, and for
    // the last volume to the book's line count. ownRange stays empty because this scheme has no
    // range list of its own. The window's lock adds one line on each side of these.
    const TScopeTarget target = ScopeTarget(*book_, volumes, volume(c.volume));
    EXPECT_EQ(target.first, c.first);
    EXPECT_EQ(target.last, c.last);
    EXPECT_FALSE(target.ownRange);
  }
}

TEST_F(ResultModels, ASchemeWithItsOwnRangeListTakesTheRangeFromIt) {
  TTreeScheme own;
  // A scheme built here, with the 卷 tag positions as its own ranges.
  own.ownranges = book_->tagpositions(u"卷");
  TSrcUnpacker& text = book_->text();
  struct Case {
    int volume;
    std::int32_t start, end;
  } cases[] = {
      {1, book_->resolvetagref(volume(1)), book_->resolvetagref(volume(2))},
      {test::kVolumes, book_->resolvetagref(volume(test::kVolumes)), text.linevoff(text.linecount() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.volume));
    // The own range holds text offsets: from a volume's start to the next volume's start, and for
    // the last volume to the start of the book's last line. target.first is the line of the start
    // offset.
    const TScopeTarget target = ScopeTarget(*book_, own, volume(c.volume));
    ASSERT_TRUE(target.ownRange);
    EXPECT_EQ(target.ownRange->first, c.start);
    EXPECT_EQ(target.ownRange->second, c.end);
    EXPECT_EQ(target.first, text.linebyvoff(c.start));
    EXPECT_LE(target.first, target.last);
  }
}

TEST_F(ResultModels, TokensAndTopicsAreListedByName) {
  TTreeScheme& words = scheme(u"詞");
  // An empty query with the largest limit lists every token, in the order apple, banana, cherry.
  words.query.clear();
  words.matchtokens(false, false, INT32_MAX);
  TTokenListModel tokens(*book_, words);
  {
    // This check is closed before the second one installs its handler and empties the complaints.
    ModelCheck check(tokens);
    tokens.refresh();
    EXPECT_EQ(column(tokens, 0), (std::vector<std::string>{"apple", "banana", "cherry"}));
    EXPECT_FALSE(tokens.hasHeader());
    EXPECT_TRUE(ModelCheck::complaints().empty());
  }

  TTreeScheme& places = scheme(u"地名");
  places.query.clear();
  places.matchtopics(false, false, INT32_MAX);
  TTopicListModel topics(places);
  ModelCheck check(topics);
  topics.refresh();
  EXPECT_EQ(column(topics, 0), (std::vector<std::string>{"山(2)", "水(1)"}));
  // topic(row) gives the topic's index, and -1 past the rows.
  EXPECT_EQ(topics.topic(1), 1);
  EXPECT_EQ(topics.topic(2), -1);
  // With the query 水, only that topic matches.
  places.query = u"水";
  places.matchtopics(false, false, INT32_MAX);
  topics.refresh();
  EXPECT_EQ(column(topics, 0), (std::vector<std::string>{"水(1)"}));
  EXPECT_TRUE(ModelCheck::complaints().empty());
}

TEST_F(ResultModels, ATopicsPlacesBecomeTheHitsOfTheSearch) {
  TTreeScheme& places = scheme(u"地名");
  TSearch& search = places.search;
  search.execute(*book_, u"甲");
  // TopicEntries takes topic 0, 山, with volumes 1 and 3. TopicToHits replaces the 甲 hits with the
  // resolved starts of those volumes.
  TPackedList mountains = TopicEntries(search.topictable, 0);
  TopicToHits(search, *book_, mountains);
  EXPECT_TRUE(search.hasterms());
  EXPECT_EQ(hitvalues(search),
            (std::vector<std::int32_t>{book_->resolvetagref(volume(1)), book_->resolvetagref(volume(3))}));
}

TEST_F(ResultModels, TheContextTableCountsItsWordsInItsHeader) {
  TWideStringList words;
  words.AddObject(u"甲乙", 7);
  words.AddObject(u"乙甲", 2);
  TContextTableModel model;
  ModelCheck check(model);
  // Without a list the model has no rows, yet its header still counts zero.
  model.refresh();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(u8(model.headerText(1)), "共0筆");
  // The model reads the list by pointer, and words, declared first, outlives it. Each word's
  // object is shown as its count.
  model.setList(&words);
  model.refresh();
  EXPECT_EQ(u8(model.headerText(0)), "頻次");
  EXPECT_EQ(u8(model.headerText(1)), "共2筆");
  EXPECT_EQ(column(model, 0), (std::vector<std::string>{"7", "2"}));
  EXPECT_EQ(column(model, 1), (std::vector<std::string>{"甲乙", "乙甲"}));
  EXPECT_EQ(u8(model.term(1)), "乙甲");
  // A row past the end has an empty term.
  EXPECT_TRUE(model.term(2).empty());
  EXPECT_EQ(model.cellSize(0), TCellSize::Small);
  EXPECT_EQ(model.cellSize(1), TCellSize::Large);
  EXPECT_TRUE(ModelCheck::complaints().empty());
}

TEST_F(ResultModels, AnExportHasTheShownHeaderAndColumnsOfEveryRow) {
  TTreeScheme& volumes = countedVolumes(TSearchScheme::kByCount);
  TScopeTableModel model(*book_, volumes);
  model.refresh();
  struct Case {
    std::vector<int> columns;
    bool header;
    std::string first, second;
  } cases[] = {
      {{0, 1, 2}, true, "頻▼\tau\t條目\t", "40\tA2\t A2：卷5》\t"},
      {{1, 2}, true, "au\t條目\t", "A2\t A2：卷5》\t"},
      {{2}, false, " A2：卷5》\t", " A0：卷9》\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    TWideStringList lines;
    // Only the chosen columns are written, each followed by a tab, with a header line only when
    // asked. Rows follow the model's count order, volume 5 and then volume 9.
    GridExportLines(model, c.columns, c.header, lines);
    ASSERT_EQ(lines.GetCount(), test::kVolumes + (c.header ? 1 : 0));
    EXPECT_EQ(u8(lines.Get(0)), c.first);
    EXPECT_EQ(u8(lines.Get(1)), c.second);
  }
}

}  // namespace
}  // namespace sorvane

/*
 * Checks how TSearchScheme counts a search's hits per range and how it matches tokens, topics and
 * entries by their folded text, with a check of countbetween on a packed list. A shared fixture
 * writes one book per suite with tags, attribute tables, a caption table of headwords and a topic
 * table, and keeps a TagIndex built from the same layout, so expected refs and starts come from
 * the text the book was written from. Counting tests set ranges with setranges and run
 * scheme_.search, then read results, rangecounts and total after countbyrange. A random test
 * checks the counts against hits assigned to ranges one by one.
 */
#include "engine/searchscheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tagwriter.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

using bookwriter::ByteVec;
using bookwriter::TagIndex;

// (value, data) of every item of a list.
std::vector<std::pair<std::int32_t, std::intptr_t>> items(const TIntList& list) {
  // Pairs each value with its object data, because several orders carry a count or an attribute
  // address in that data.
  std::vector<std::pair<std::int32_t, std::intptr_t>> out;
  for (std::int32_t i = 0; i < list.getcount(); ++i) out.emplace_back(list.get(i), list.getobject(i));
  return out;
}

// Values only, for results whose data is not compared.
std::vector<std::int32_t> values(const TIntList& list) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < list.getcount(); ++i) out.push_back(list.get(i));
  return out;
}

// Only values strictly inside the bounds count: with 3, 5, 5, 9, the bounds 4 and 6 take both 5s,
// the bounds 3 and 9 take them too and drop the ends, and reversed or equal bounds count nothing.
// The empty list gives 0 for every pair of bounds, including the extreme ones.
TEST(CountBetween, CountsValuesStrictlyBetween) {
  TPackedList list;
  for (std::int32_t v : {3, 5, 5, 9}) list.add(v);
  // The values are all added before the list is frozen and read.
  list.freeze();
  TPackedList empty;
  empty.freeze();
  struct Case {
    std::int32_t from, to, count;
  } cases[] = {
      {0, 10, 4},
      {3, 9, 2},
      {4, 6, 2},
      {2, 4, 1},
      {5, 5, 0},
      {4, 5, 0},
      {9, 3, 0},
      {-5, 4, 1},
      {9, 100, 0},
      {INT32_MIN, INT32_MAX, 4},
      {8, INT32_MAX, 1},
      {INT32_MIN, 4, 1},
      {INT32_MAX, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " < v < " + std::to_string(c.to));
    EXPECT_EQ(countbetween(list, c.from, c.to), c.count);
    EXPECT_EQ(countbetween(empty, c.from, c.to), 0);
  }
}

// A book with four ranges (卷), dictionary entries (詞) with headwords in a caption table, Latin tokens and a
// topic table. Hits of 甲: one before the first range, two in 卷1, none in 卷2, one in 卷3, three in 卷4 (the
// last hits of the book), none in 卷5.
const std::vector<std::u16string> kLines = {
    u"甲 序 123",
    u"<卷 t=\"b\">甲乙甲</卷>",
    u"<卷 t=\"c\">乙</卷>",
    u"<卷>甲</卷>",
    u"<卷 t=\"a\">甲甲甲</卷>",
    u"abc cab abd xab ab Ábc ABX",
    u"m01 m02 m03 m04 m05 m06 m07 m08 m09 m10 m11 m12",
    u"<詞 t=\"2\">一</詞><詞 t=\"1\">二</詞><詞 t=\"3\">三</詞><詞>四</詞><詞 t=\"0\">五</詞>",
    u"<卷 t=\"d\">乙</卷>",
};
// Headwords of 詞1..詞5.
const std::vector<std::u16string> kHeadwords = {u"Apple", u"pineapple", u"X光", u"É", u"Éclair"};
// Topics in name order, as the topic table stores them.
const std::vector<std::u16string> kTopics = {u"山東", u"山西", u"東山", u"江西", u"西山"};

class SchemeBook : public ::testing::Test {
 protected:
  // The book is built once for the suite and only read by its tests, so every test sees the same
  // refs and starts.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempFolder>();
    const bookwriter::TextLayout layout = bookwriter::layoutText(kLines, 0x8000);
    index_ = std::make_unique<TagIndex>(layout);
    bookwriter::BookWriter w;
    addText(w, layout, true);
    bookwriter::addTokens(w, layout);
    w.addSection(u"tags", index_->tagsSection());
    // Attribute t is written keyed by occurrence for both tags, and a value-ordered copy is
    // written for 詞 alone, which EntriesMatchedByHeadword reads through sortedattrtable.
    w.addSection(u"attributes", bookwriter::directoryImage({{u"卷.t", index_->keyedTable(u"卷", u"t")},
                                                            {u"詞.t", index_->keyedTable(u"詞", u"t")}}));
    w.addSection(u"attributes.sorted",
                 bookwriter::directoryImage({{u"詞.t", index_->keyedTable(u"詞", u"t")}}));
    w.addSection(u"caches", bookwriter::directoryImage({{u"詞", index_->captionTable(u"詞", kHeadwords)}}));
    std::vector<std::pair<std::u16string, std::vector<std::uint32_t>>> topics;
    // Topic i lists one place, the ref of 詞 i+1: 山東 points to 詞1, and 西山 points to 詞5.
    for (std::size_t i = 0; i < kTopics.size(); ++i)
      topics.push_back({kTopics[i], {std::uint32_t(ref(u"詞", std::int32_t(i) + 1))}});
    w.addSection(u"topics", bookwriter::directoryImage({{u"地名", bookwriter::topicTable(topics)}}));
    w.writeTo(*dir_ / "book.vdb");
    book_ = TSorvaneDB::Create(*dir_ / "book.vdb");
  }
  // The book is released before the index and before the temporary folder that holds its file.
  static void TearDownTestSuite() {
    book_.reset();
    index_.reset();
    dir_.reset();
  }

  // Refs and starts come from the TagIndex, so they stay consistent with the sections it wrote.
  static std::int32_t ref(const std::u16string& tag, std::int32_t n) { return index_->ref(tag, n); }
  static std::int32_t start(const std::u16string& tag, std::int32_t n) {
    return index_->occurrence(tag, n).start;
  }
  static std::vector<std::int32_t> refs(const std::u16string& tag, std::initializer_list<std::int32_t> ns) {
    std::vector<std::int32_t> out;
    for (std::int32_t n : ns) out.push_back(ref(tag, n));
    return out;
  }

  // The five ranges of 卷, given out of start order as a value-ordered table would give them.
  void setvolumes() {
    // The order is deliberately scrambled; setranges puts the ranges into start order, as
    // RangesSortedIntoStartOrder shows.
    scheme_.setranges({{ref(u"卷", 5), start(u"卷", 5)},
                       {ref(u"卷", 3), start(u"卷", 3)},
                       {ref(u"卷", 1), start(u"卷", 1)},
                       {ref(u"卷", 4), start(u"卷", 4)},
                       {ref(u"卷", 2), start(u"卷", 2)}});
  }
  // The scheme's tag becomes 詞, and its five occurrences become the ranges, given in start order.
  void setentries() {
    scheme_.search.schemetag = u"詞";
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (std::int32_t n = 1; n <= 5; ++n) ranges.emplace_back(ref(u"詞", n), start(u"詞", n));
    scheme_.setranges(ranges);
  }

  // These are static and shared by the suite, while scheme_ is made fresh for each test.
  static inline std::unique_ptr<test::TempFolder> dir_;
  static inline std::unique_ptr<TagIndex> index_;
  static inline std::unique_ptr<TSorvaneDB> book_;
  TSearchScheme scheme_;
};

// 甲 hits 卷1 twice, 卷3 once and 卷4 three times, with 卷2 and 卷5 holding none. Modes 1 and -1 list
// the ranges with hits in range order with data 0. Mode 2 orders them by descending count and -2
// by ascending count, with the count as data. Mode 3 orders by attribute t with the larger value
// first ("b", "a", then none), and -3 reverses this. Mode 4 falls back to range order here.
TEST_F(SchemeBook, CountsPerRangeInEveryMode) {
  setvolumes();
  // The attribute orders of modes 3 and -3 read the first name in this list.
  scheme_.attributenames.Add(u"t");
  scheme_.search.execute(*book_, u"甲");
  const std::int32_t v1 = ref(u"卷", 1), v3 = ref(u"卷", 3), v4 = ref(u"卷", 4);
  struct Case {
    std::int32_t mode;
    std::vector<std::pair<std::int32_t, std::intptr_t>> results;  // data of the attribute orders: see below
  } cases[] = {
      {1, {{v1, 0}, {v3, 0}, {v4, 0}}},  {-1, {{v1, 0}, {v3, 0}, {v4, 0}}}, {2, {{v4, 3}, {v1, 2}, {v3, 1}}},
      {-2, {{v3, 1}, {v1, 2}, {v4, 3}}}, {3, {{v1, 1}, {v4, 1}, {v3, 0}}},  // t: "b", "a", none
      {-3, {{v3, 0}, {v4, 1}, {v1, 1}}},                                    // none sorts as empty
      {4, {{v1, 0}, {v3, 0}, {v4, 0}}},  // no second attribute name: range order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    scheme_.mode = c.mode;
    scheme_.countbyrange();
    auto got = items(scheme_.results);
    // In the attribute orders data is the address of the value in the book: only whether there is one is
    // compared.
    if (c.mode >= 3 || c.mode <= -3)
      for (auto& [value, data] : got) data = data != 0;
    // Whatever the mode, rangecounts stays in ref order with the count as data, and total stays
    // the same.
    EXPECT_EQ(got, c.results);
    EXPECT_EQ(items(scheme_.rangecounts),
              (std::vector<std::pair<std::int32_t, std::intptr_t>>{{v1, 2}, {v3, 1}, {v4, 3}}));
    EXPECT_EQ(scheme_.total, 6);  // the hit before the first range is in none
    EXPECT_EQ(scheme_.rangecount(v4), 3);
    // A listed range without hits and an id that is no range both count 0.
    EXPECT_EQ(scheme_.rangecount(ref(u"卷", 2)), 0);
    EXPECT_EQ(scheme_.rangecount(12345), 0);
  }
}

// With an empty name the search has no query, so every range is listed, reversed for mode -1. Each
// range carries its own id as data, and nothing is counted.
TEST_F(SchemeBook, WithoutQueryEveryRangeIsListed) {
  setvolumes();
  scheme_.search.setname(book_.get(), u"");
  const std::vector<std::int32_t> inOrder = refs(u"卷", {1, 2, 3, 4, 5});
  for (std::int32_t mode : {1, -1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    scheme_.mode = mode;
    scheme_.countbyrange();
    std::vector<std::int32_t> expected = inOrder;
    if (mode == -1) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(values(scheme_.results), expected);
    for (std::int32_t i = 0; i < scheme_.results.getcount(); ++i)
      EXPECT_EQ(scheme_.results.getobject(i), scheme_.results.get(i));
    EXPECT_EQ(scheme_.rangecounts.getcount(), 0);
    EXPECT_EQ(scheme_.total, 0);
  }
}

// An absent term leaves results empty. A scheme whose ranges were never set lists nothing, even
// when its query has hits.
TEST_F(SchemeBook, NothingToCount) {
  // A query without hits, and ranges that are not set.
  setvolumes();
  scheme_.search.execute(*book_, u"癸");
  scheme_.countbyrange();
  EXPECT_EQ(scheme_.results.getcount(), 0);
  EXPECT_EQ(scheme_.total, 0);

  TSearchScheme noranges;
  noranges.search.execute(*book_, u"甲");
  noranges.countbyrange();
  EXPECT_EQ(noranges.results.getcount(), 0);
  EXPECT_EQ(noranges.rangecounts.getcount(), 0);
}

// Pairs are (id, start). The range with start -1 is dropped. The two ranges starting at 10 keep
// their given order (5 before 6), and the rest follow by start: 20, then 30.
TEST_F(SchemeBook, RangesSortedIntoStartOrder) {
  scheme_.setranges({{7, 30}, {5, 10}, {6, 10}, {8, -1}, {9, 20}});
  EXPECT_EQ(values(scheme_.rangeids), (std::vector<std::int32_t>{5, 6, 9, 7}));
  // The starts are read like a hit list, through hitvalues.
  EXPECT_EQ(hitvalues(scheme_.rangestarts), (std::vector<std::int32_t>{10, 10, 20, 30}));
}

// Token names are matched against the folded query: begins alone means a prefix, ends alone a
// suffix, both the whole name, and neither anywhere in the name. The names come back in table
// order, at most maximum of them.
TEST_F(SchemeBook, TokensMatchedByContentPrefixAndSuffix) {
  scheme_.search.setname(book_.get(), u"");
  struct Case {
    std::u16string query;
    bool begins, ends;
    std::int32_t maximum;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"ab", true, false, 100, {u"ab", u"abc", u"abd", u"abx"}},  // "abc" and not "cab"
      {u"ab", false, true, 100, {u"ab", u"cab", u"xab"}},          // "cab" and not "abc"
      {u"ab", true, true, 100, {u"ab"}},
      {u"ab", false, false, 100, {u"ab", u"abc", u"abd", u"abx", u"cab", u"xab"}},
      {u"ÁB", true, false, 100, {u"ab", u"abc", u"abd", u"abx"}},  // the query is folded
      {u"m",
       true,
       false,
       10,
       {u"m01", u"m02", u"m03", u"m04", u"m05", u"m06", u"m07", u"m08", u"m09", u"m10"}},
      {u"",
       false,
       false,
       10,
       {u"ab", u"abc", u"abd", u"abx", u"cab", u"m01", u"m02", u"m03", u"m04", u"m05"}},
      {u"甲", false, false, 100, {}},  // only names from "a" on up to U+1FFF are listed
      {u"12", true, false, 100, {}},
      {u"ab", false, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + (c.begins ? " begins" : "") + (c.ends ? " ends" : "") + " at most " +
                 std::to_string(c.maximum));
    scheme_.query = c.query;
    scheme_.matchtokens(c.begins, c.ends, c.maximum);
    std::vector<std::u16string> names;
    // The results hold indices into the book's token table.
    for (std::int32_t i : values(scheme_.results)) names.push_back(book_->tokens().getname(i));
    EXPECT_EQ(names, c.names);
  }
}

// The topic table is looked up by name and set directly on the search. Topics are matched like
// tokens, and the results are indices into that table.
TEST_F(SchemeBook, TopicsMatchedByContentPrefixAndSuffix) {
  scheme_.search.topicname = u"地名";
  scheme_.search.topictable = TROMBlocks(book_->topics().getitembyname(u"地名"));
  struct Case {
    std::u16string query;
    bool begins, ends;
    std::int32_t maximum;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"山", true, false, 100, {u"山東", u"山西"}},
      {u"山", false, true, 100, {u"東山", u"西山"}},
      {u"山", false, false, 100, {u"山東", u"山西", u"東山", u"西山"}},
      {u"西", false, true, 100, {u"山西", u"江西"}},
      {u"山西", true, true, 100, {u"山西"}},
      {u"山", true, true, 100, {}},
      {u"", false, false, 2, {u"山東", u"山西"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + (c.begins ? " begins" : "") + (c.ends ? " ends" : "") + " at most " +
                 std::to_string(c.maximum));
    scheme_.query = c.query;
    scheme_.matchtopics(c.begins, c.ends, c.maximum);
    std::vector<std::u16string> names;
    // "西" as a suffix matches 山西 and 江西, while "山" taken as a whole name matches nothing.
    for (std::int32_t i : values(scheme_.results)) names.push_back(scheme_.search.topictable.getname(i));
    EXPECT_EQ(names, c.names);
  }

  // Without a topic table nothing matches.
  TSearchScheme notopics;
  notopics.matchtopics(false, false, 100);
  EXPECT_EQ(notopics.results.getcount(), 0);
}

// Entries are matched through whichever table scheme_.entries points to: the keyed caption table,
// an unkeyed table in occurrence order, or the value-ordered attribute table, whose keys name the
// occurrences. A prefix "a" matches Apple but not pineapple, and the whole query "e" folds onto É
// but not Éclair.
TEST_F(SchemeBook, EntriesMatchedByHeadword) {
  setentries();
  scheme_.search.setname(book_.get(), u"");
  const TROMBlocks captions(book_->caches().getitembyname(u"詞"));
  // The same headwords in occurrence order without keys: entry k is occurrence k + 1 of the scheme's tag.
  std::vector<bookwriter::TableItem> unkeyedItems;
  for (const std::u16string& headword : kHeadwords)
    unkeyedItems.push_back({bookwriter::wideZ(headword), u"", 0});
  bookwriter::TableOptions inOrder;
  inOrder.keepOrder = true;
  const ByteVec unkeyedImage = bookwriter::blockTableImage(unkeyedItems, inOrder);
  const TROMBlocks unkeyed(unkeyedImage);
  // Values of attribute t in value order ("0", "1", "2", "3"), keyed by the occurrence they belong to.
  const TROMBlocks& sorted = book_->sortedattrtable(u"詞.t")->blocks();

  struct Case {
    const TROMBlocks* table;
    std::u16string query;
    bool begins, ends;
    std::vector<std::int32_t> entries;
  } cases[] = {
      {&captions, u"app", true, false, {1}},
      {&captions, u"apple", false, false, {1, 2}},
      {&captions, u"apple", false, true, {1, 2}},
      {&captions, u"APPLE", true, true, {1}},
      {&captions, u"a", true, false, {1}},
      {&captions, u"X光", true, true, {3}},  // a headword that is Latin and Chinese is folded as the query
      {&captions, u"x", true, false, {3}},
      {&captions, u"e", true, true, {4}},  // one character, folded
      {&captions, u"ecl", true, false, {5}},
      {&captions, u"光", false, true, {3}},
      {&captions, u"zz", false, false, {}},
      {&unkeyed, u"apple", false, false, {1, 2}},
      {&unkeyed, u"É", true, true, {4}},
      {&sorted, u"0", true, true, {5}},  // a table in value order names its occurrences by key
      {&sorted, u"2", true, true, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + (c.begins ? " begins" : "") + (c.ends ? " ends" : "") +
                 (c.table == &captions  ? " captions"
                  : c.table == &unkeyed ? " unkeyed"
                                        : " sorted"));
    scheme_.entries = c.table;
    scheme_.query = c.query;
    scheme_.matchentries(c.begins, c.ends, 100);
    std::vector<std::int32_t> expected;
    for (std::int32_t n : c.entries) expected.push_back(ref(u"詞", n));
    // Results are refs of 詞 occurrences, not table indices.
    EXPECT_EQ(values(scheme_.results), expected);
  }
}

// The headword table is kept in entry order. "AB" with at most 2 gives entries 1 and 2 (abd, abc),
// even though "ab" of entry 3 sorts first by headword. The query "abe" reaches Ábe only through
// folding.
TEST_F(SchemeBook, HeadwordsBeginningWithTheQueryComeInEntryOrder) {
  setentries();
  scheme_.search.setname(book_.get(), u"");
  // Entry order is not headword order.
  std::vector<bookwriter::TableItem> items;
  for (std::u16string_view headword : {u"abd", u"abc", u"ab", u"Ábe", u"b"})
    items.push_back({bookwriter::wideZ(headword), u"", 0});
  bookwriter::TableOptions inOrder;
  inOrder.keepOrder = true;
  const ByteVec image = bookwriter::blockTableImage(items, inOrder);
  const TROMBlocks headwords(image);
  scheme_.entries = &headwords;
  struct Case {
    std::u16string query;
    bool ends;
    std::int32_t maximum;
    std::vector<std::int32_t> entries;
  } cases[] = {
      {u"ab", false, 100, {1, 2, 3, 4}},
      {u"AB", false, 2, {1, 2}},  // the first two in entry order, not in headword order
      {u"abc", false, 100, {2}},
      {u"ab", true, 100, {3}},
      {u"abe", false, 100, {4}},
      {u"a", false, 0, {}},
      {u"c", false, 100, {}},
      {u"", false, 100, {1, 2, 3, 4, 5}},  // every range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + (c.ends ? " whole" : "") + " at most " + std::to_string(c.maximum));
    scheme_.query = c.query;
    scheme_.matchentries(true, c.ends, c.maximum);
    std::vector<std::int32_t> expected;
    for (std::int32_t n : c.entries) expected.push_back(ref(u"詞", n));
    EXPECT_EQ(values(scheme_.results), expected);
  }
}

TEST_F(SchemeBook, EntriesLimitedMaximumAndOrder) {
  setentries();
  scheme_.search.setname(book_.get(), u"");
  const TROMBlocks captions(book_->caches().getitembyname(u"詞"));
  scheme_.entries = &captions;
  std::vector<bookwriter::TableItem> setItems;
  // The set lists 詞3 and then 詞2 as keys, so membership goes by ref and not by position.
  for (std::int32_t n : {3, 2})
    setItems.push_back({bookwriter::wideZ(u""), u"", std::uint32_t(ref(u"詞", n))});
  bookwriter::TableOptions keyed;
  keyed.withKeys = true;
  const ByteVec setImage = bookwriter::blockTableImage(setItems, keyed);
  const TROMBlocks entryset(setImage);
  scheme_.attributenames.Add(u"t");

  struct Case {
    std::u16string label;
    bool limited;
    std::u16string query;
    std::int32_t maximum, mode;
    std::vector<std::int32_t> entries;
  } cases[] = {
      {u"anywhere", false, u"a", 100, 1, {1, 2, 5}},
      {u"the set", true, u"a", 100, 1, {2}},
      {u"the set, no query", true, u"", 100, 1, {2, 3}},
      {u"no set, no query: every range", false, u"", 100, 1, {1, 2, 3, 4, 5}},
      {u"at most 2", false, u"a", 2, 1, {1, 2}},
      {u"at most 1 of the set", true, u"l", 1, 1, {2}},
      // t of 詞1..詞5: "2", "1", "3", none, "0"; none sorts as empty
      {u"larger t first", false, u"", 100, 3, {3, 1, 2, 5, 4}},
      {u"smaller t first", false, u"l", 100, -3, {5, 2, 1}},
      {u"by data", false, u"a", 100, -1, {1, 2, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.label));
    // A non-empty scheme attribute is what limits matching to the entry set. With an empty one the
    // set is ignored, though it stays assigned.
    scheme_.search.schemeattribute = c.limited ? u"t" : u"";
    scheme_.entryset = &entryset;
    scheme_.query = c.query;
    scheme_.mode = c.mode;
    // With t of 詞1..詞5 being "2", "1", "3", none and "0", mode 3 with no query gives 詞3, 詞1, 詞2,
    // 詞5, 詞4. Mode -3 with "l" keeps Apple, pineapple and Éclair and orders them 0, 1, 2, which
    // gives 詞5, 詞2, 詞1.
    scheme_.matchentries(false, false, c.maximum);
    std::vector<std::int32_t> expected;
    for (std::int32_t n : c.entries) expected.push_back(ref(u"詞", n));
    EXPECT_EQ(values(scheme_.results), expected);
  }
}

// Random books, queries and ranges: every count is the number of hits after the range's start up to the
// next start, counted one by one.
TEST(SchemeCounts, MatchTheHitsRangeByRange) {
  test::TempFolder dir;
  std::mt19937 rng(1108);
  for (int round = 0; round < 12; ++round) {
    const std::filesystem::path path = dir / ("book" + std::to_string(round) + ".vdb");
    const bookwriter::TextLayout layout =
        bookwriter::writeSearchBook(path, test::randomSearchLines(rng, 200));
    const auto book = TSorvaneDB::Create(path);
    TSearchScheme scheme;
    // Every third round uses a two-term query, so hits come from a "+" of two lists.
    scheme.search.execute(*book, round % 3 == 0 ? u"甲 乙" : u"甲");
    const std::vector<std::int32_t> hits = hitvalues(scheme.search);

    // From one range to about as many ranges as positions; duplicates and starts on hits included.
    const int rangecount = 1 + int(rng() % std::uint32_t(round % 2 ? layout.totalVoff : 8));
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (int i = 0; i < rangecount; ++i)
      ranges.emplace_back(1000 + i, std::int32_t(rng() % std::uint32_t(layout.totalVoff + 1)));
    // A hit needs a start below it, and no hit lies past the last position, so this range always
    // counts zero.
    if (round % 4 < 2) ranges.emplace_back(999, layout.totalVoff);  // the last range holds no hits
    scheme.setranges(ranges);
    // The expected ranges are sorted by start the same way setranges orders them. Of ranges with
    // equal starts, only the last then gets hits.
    std::stable_sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.second < b.second; });

    std::map<std::int32_t, std::int32_t> counts;  // by range index
    // A hit belongs to the last range whose start is strictly below it. A hit exactly on a start
    // goes to the range before, and one at or below every start goes nowhere.
    for (std::int32_t hit : hits) {
      int owner = -1;
      for (int i = 0; i < int(ranges.size()); ++i)
        if (ranges[std::size_t(i)].second < hit) owner = i;
      if (owner >= 0) ++counts[owner];
    }
    std::vector<std::pair<std::int32_t, std::intptr_t>> expected, expectedCounts;
    std::int32_t expectedTotal = 0;
    for (const auto& [i, n] : counts) {
      expected.emplace_back(ranges[std::size_t(i)].first, n);
      expectedTotal += n;
    }
    expectedCounts = expected;
    // rangecounts is expected in id order. results are expected by descending count, and ranges
    // with equal counts stay in start order.
    std::sort(expectedCounts.begin(), expectedCounts.end());
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.second > b.second; });

    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(hits.size()) + " hits, " +
                 std::to_string(ranges.size()) + " ranges");
    // Mode 2 is the descending-count order that expected was built for.
    scheme.mode = 2;
    scheme.countbyrange();
    EXPECT_EQ(items(scheme.results), expected);
    EXPECT_EQ(items(scheme.rangecounts), expectedCounts);
    EXPECT_EQ(scheme.total, expectedTotal);
  }
}

}  // namespace
}  // namespace sorvane

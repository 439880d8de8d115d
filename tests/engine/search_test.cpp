#include "engine/search.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/textcodec.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

using Voffs = std::vector<std::int32_t>;

// The postfix list as text: items in evaluation order, separated by blanks.
std::u16string describe(const TSearch& search) {
  std::u16string text;
  for (const TSearch::TQueryItem& item : search.postfix()) text += (text.empty() ? u"" : u" ") + item.text;
  return text;
}

TEST(QueryParse, ItemsAndOperatorsInEvaluationOrder) {
  struct Case {
    std::u16string query;
    std::u16string postfix;
  } cases[] = {
      {u"甲乙丙", u"甲乙丙"},    // adjacent Chinese characters are one term
      {u"甲 乙", u"甲 + 乙"},    // an implicit "+" joins separate terms
      {u"a,b+c", u"a b , c +"},  // "," binds tighter: (a,b)+c
      {u"a+b,c", u"a b c , +"},
      {u"a-b+c", u"a b - c +"},
      {u"a b c", u"a + b + c"},
      {u"a,b c", u"a b + c ,"},
      {u"a,,+b", u"a b ,"},  // an operator right after another is ignored
      {u",a", u"a ,"},       // one at the start stays and finds no operands
      {u"中文，", u"中文"},  // trailing full-width punctuation is dropped
      {u"中文。abc", u"中文 + abc"},
      {u"中?文 x", u"中?文 + x"},
      {u"中＊文？", u"中＊文？"},  // full-width wildcards are kept as "?" and "*" would be
      {u"\U00020000\U00020001", u"\U00020000\U00020001"},
      {u"a b c d e f g h i", u"a + b + c + d + e + f + g + h"},  // eight items at most
      {u"a,b,c,d,e", u"a b , c , d , ,"},
      {u"  ", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query));
    TSearch search;
    search.parsequery(c.query);
    EXPECT_EQ(utf16ToUtf8(describe(search)), utf16ToUtf8(c.postfix));
  }
}

// Voffs: 甲1 乙2 丙3 丁4 戊5 甲6 乙7 | 己9 庚10 Café12 tea14 國16 乙17 | 甲19 戊20..44 丙45 | 甲47. Blanks
// and line breaks take one position each.
const std::vector<std::u16string> kLines = {u"甲乙丙丁戊甲乙", u"己庚 Café tea 國乙",
                                            u"甲" + std::u16string(25, u'戊') + u"丙", u"甲"};

class QueryTest : public ::testing::Test {
 protected:
  void open(const std::vector<std::u16string>& synonyms = {}) {
    bookwriter::writeSearchBook(dir_ / "book.vdb", kLines, synonyms);
    book_ = TSorvaneDB::Create(dir_ / "book.vdb");
  }
  Voffs run(std::u16string_view query, std::int32_t distance = 20) {
    search_.setdistance(distance);
    search_.execute(*book_, query);
    return hitvalues(search_);
  }

  test::TempFolder dir_;
  std::unique_ptr<TSorvaneDB> book_;
  TSearch search_;
};

TEST_F(QueryTest, OperatorsAndWindows) {
  search_.setsettings({.synonyms = false});
  open();
  struct Case {
    std::u16string query;
    std::int32_t distance;
    Voffs hits;
  } cases[] = {
      {u"甲乙", 20, {1, 6}},
      {u"甲 丙", 1, {1, 3, 45, 47}},
      {u"甲 丙", 20, {1, 3, 6, 19, 45, 47}},
      {u"丙,己+甲", 3, {1, 3, 6, 9, 45, 47}},  // (丙,己)+甲, not 丙,(己+甲)
      {u"甲-乙", 3, {47}},                     // 乙 close after 甲1 and 甲6, close before 甲19
      {u"國+丙", 20, {3, 16}},                 // a window below 1 is 20
      {u"國+丙", 0, {3, 16}},
      {u"國+丙", -5, {3, 16}},
      {u"國+丙", 30, {3, 16, 45}},
      {u"甲乙+乙", 20, {1, 2, 6, 7, 17}},  // 乙2 inside 甲乙1 does not hide 乙7 after it
      {u"甲,甲", 20, {1, 6, 19, 47}},      // no duplicates
      {u"CAFÉ", 20, {12}},                 // folded
      {u"Tea", 20, {14}},
      {u"甲 甲 甲 甲 甲 甲 甲 癸", 20, {}},             // a missing term empties "+"
      {u"甲 甲 甲 甲 甲 甲 甲 甲 癸", 20, {1, 6, 19}},  // the ninth item is not read
      {u"癸", 20, {}},
      {u",+-", 20, {}},
      {u"", 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.query) + " within " + std::to_string(c.distance));
    EXPECT_EQ(run(c.query, c.distance), c.hits);
    EXPECT_EQ(search_.count(), std::int32_t(c.hits.size()));
  }
  EXPECT_EQ(search_.distance(), 20);
  EXPECT_EQ(search_.wildcardgap(), 20);
}

TEST_F(QueryTest, ActiveSearchAndCounter) {
  open();
  run(u"甲");
  EXPECT_TRUE(search_.hasterms());
  EXPECT_EQ(search_.searchcounter(), 1);
  run(u"癸");  // a missing term still makes a search
  EXPECT_TRUE(search_.hasterms());
  EXPECT_EQ(search_.searchcounter(), 2);
  for (const char16_t* query : {u"", u",+-"}) {
    run(query);
    EXPECT_FALSE(search_.hasterms());
    EXPECT_EQ(search_.searchcounter(), 2);
  }
  run(u"甲");
  search_.clear();
  EXPECT_FALSE(search_.hasterms());
  EXPECT_EQ(search_.count(), 0);
}

TEST_F(QueryTest, PositionsSetAsTheResultActAsTheHitsOfOneTerm) {
  open();
  run(u"甲");
  const std::int32_t runs = search_.searchcounter();
  // A topic's places come in the order of its entries, not of the text.
  search_.sethits(*book_, {30, 10, 20, 10});
  EXPECT_TRUE(search_.hasterms());
  EXPECT_EQ(search_.termcount(), 1);
  EXPECT_EQ(search_.term(0).tokencount, 1);
  EXPECT_EQ(hitvalues(search_), (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(search_.searchcounter(), runs + 1);
  EXPECT_EQ(search_.querytext(), u"甲");
  // The cursor starts before the first place.
  EXPECT_EQ(search_.next(), 10);

  search_.sethits(*book_, {});
  EXPECT_TRUE(search_.hasterms());
  EXPECT_EQ(search_.count(), 0);
}

TEST_F(QueryTest, FollowedByAndNotFollowedByInAPostfixList) {
  open();
  search_.setdistance(3);
  search_.execute(*book_, u"甲+乙");
  ASSERT_EQ(utf16ToUtf8(describe(search_)), "甲 乙 +");
  search_.postfix()[2].code = TSearch::kFollowedBy;
  search_.evalpostfix();
  EXPECT_EQ(hitvalues(search_), (Voffs{1, 2, 6, 7}));
  search_.postfix()[2].code = TSearch::kNotFollowedBy;
  search_.evalpostfix();
  EXPECT_EQ(hitvalues(search_), (Voffs{19, 47}));
}

TEST_F(QueryTest, WholeTermsExpandByTheSynonymFile) {
  open({u"甲乙=丙丁,國", u"tea=cafe"});
  {
    search_.setsettings({.synonyms = true});
    EXPECT_EQ(run(u"甲乙"), (Voffs{3, 16}));  // the variants, not 甲乙 itself
    EXPECT_EQ(search_.term(0).tokencount, 2);
    EXPECT_EQ(run(u"TEA"), (Voffs{12}));
    EXPECT_EQ(search_.term(0).hitlength(), 1);  // a Latin word is one position, whatever its letters
    search_.setdistance(20);
    search_.execute(*book_, u"甲乙", false);  // whole terms not expanded
    EXPECT_EQ(hitvalues(search_), (Voffs{1, 6}));
  }
  search_.setsettings({.synonyms = false});
  EXPECT_EQ(run(u"甲乙"), (Voffs{1, 6}));
}

// Two searches of one book side by side, each with its own settings: each result is the one its own settings
// give, whichever ran last.
TEST_F(QueryTest, TwoSearchesGoEachByItsOwnSettings) {
  open({u"甲乙=丙丁,國", u"tea=cafe"});
  TSearch expanded, plain;
  expanded.setsettings({.synonyms = true});
  plain.setsettings({.synonyms = false});
  EXPECT_EQ(expanded.execute(*book_, u"甲乙"), u"甲乙");
  EXPECT_EQ(plain.execute(*book_, u"甲乙"), u"甲乙");
  EXPECT_EQ(hitvalues(expanded), (Voffs{3, 16}));
  EXPECT_EQ(hitvalues(plain), (Voffs{1, 6}));
  plain.execute(*book_, u"TEA");
  expanded.execute(*book_, u"TEA");
  EXPECT_EQ(hitvalues(plain), (Voffs{14}));
  EXPECT_EQ(hitvalues(expanded), (Voffs{12}));
}

TEST_F(QueryTest, TermOfEachHit) {
  open();
  run(u"甲 丙", 3);
  ASSERT_EQ(search_.termcount(), 2);
  search_.term(0).seekafter(0);  // 甲1
  search_.term(1).seekafter(0);  // 丙3
  EXPECT_EQ(search_.nextterm(0), 0);
  EXPECT_EQ(search_.nextterm(1), 1);
  EXPECT_EQ(search_.nextterm(3), 0);  // none after 3
  EXPECT_EQ(search_.next(), 1);
  EXPECT_EQ(search_.currentterm(), 0);
  EXPECT_EQ(search_.next(), 3);
  EXPECT_EQ(search_.currentterm(), 1);
  EXPECT_EQ(search_.next(), 6);
  EXPECT_EQ(search_.currentterm(), -1);
}

TEST(QueryScript, TraditionalQueryOnASimplifiedBook) {
  test::TempFolder dir;
  bookwriter::writeSearchBook(dir / "simplified.vdb", {u"国体发展"}, {}, true);
  bookwriter::writeSearchBook(dir / "traditional.vdb", {u"国体发展"}, {}, false);
  TSearch search;
  const auto simplified = TSorvaneDB::Create(dir / "simplified.vdb");
  EXPECT_EQ(search.execute(*simplified, u"國體"), u"國體");  // shown as typed
  EXPECT_EQ(search.querytext(), u"國體");
  EXPECT_EQ(hitvalues(search), (Voffs{1}));
  const auto traditional = TSorvaneDB::Create(dir / "traditional.vdb");
  search.execute(*traditional, u"國體");
  EXPECT_EQ(search.count(), 0);
}

// Terms that begin, go on or end with wildcards, alone and under the operators, over a book of random text:
// each query's hits, and a lone term's hit length at every hit, as a scan of the token stream gives them.
TEST(QueryWildcards, LeadingMiddleAndTrailingWildcardsMatchAScanOfTheTokens) {
  test::TempFolder dir;
  std::mt19937 rng(3);
  const std::map<std::u16string, std::u16string> synonyms = {{u"戊", u"甲"}};
  const bookwriter::TextLayout layout =
      bookwriter::writeSearchBook(dir / "book.vdb", test::randomSearchLines(rng, 300), {u"戊=甲"});
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  test::SearchOracle oracle(layout, synonyms, false);
  const TSearchSettings on{.synonyms = true};
  struct Case {
    std::vector<std::u16string> items;
    std::int32_t gap = 20;
    std::int32_t distance = 20;
    bool none = false;  // the query finds nothing
  } cases[] = {
      {{u"?甲"}},
      {{u"?甲乙"}},
      {{u"？國"}},
      {{u"??乙"}},
      {{u"?戊"}},  // the word stands for its variant
      {{u"?癸"}, 20, 20, true},
      {{u"*甲"}, 3},
      {{u"*甲"}},
      {{u"**丙"}, 2},
      {{u"*?丁"}, 2},
      {{u"?*戊"}, 3},
      {{u"＊甲?乙"}, 3},
      {{u"?甲*乙"}, 4},
      {{u"*甲*乙"}, 2},
      {{u"?甲?"}},
      {{u"*甲*"}, 3},
      {{u"甲?乙"}},
      {{u"甲*乙"}, 3},
      {{u"甲?"}},
      {{u"甲*"}},
      {{u"?"}, 20, 20, true},  // wildcards alone have no word to stand on
      {{u"*"}, 20, 20, true},
      {{u"?*"}, 20, 20, true},
      {{u"?甲", u",", u"乙"}},
      {{u"*甲", u"+", u"丙"}, 3, 5},
      {{u"?甲乙", u"-", u"丁"}, 20, 3},
      {{u"甲", u"?乙"}},
      {{u"?發", u"+", u"*发"}, 2, 4},
      {{u"?甲", u"-", u"?乙"}, 20, 2},
      {{u"丙*", u",", u"*丙"}, 2},
  };
  TSearch search;
  search.setsettings(on);
  for (const Case& c : cases) {
    std::u16string query;
    for (const std::u16string& item : c.items) query += (query.empty() ? u"" : u" ") + item;
    SCOPED_TRACE(utf16ToUtf8(query) + " gap " + std::to_string(c.gap) + " within " +
                 std::to_string(c.distance));
    search.setwildcardgap(c.gap);
    search.setdistance(c.distance);
    search.execute(*book, query);
    const Voffs hits = hitvalues(search);
    EXPECT_EQ(hits, oracle.query(c.items, c.distance, c.gap));
    EXPECT_EQ(hits.empty(), c.none);
    if (c.items.size() > 1) continue;
    const test::SearchOracle::Phrase expected = oracle.phrase(c.items[0], c.gap);
    TPhraseHits& term = search.term(0);
    for (std::size_t i = 0; i < expected.starts.size(); ++i) {
      term.seekafter(expected.starts[i] - 1);
      EXPECT_EQ(term.hitlength(), expected.lengths[i]) << "at " << expected.starts[i];
    }
  }
}

// A union of long lists (many blocks, deltas of one to three bytes) is merged a block at a time; one with a
// list that does not ascend, as a damaged book holds it, is sorted first. Either way the result is every
// value of either list from 1 on, ascending and distinct.
TEST(QueryUnion, LongListsAndListsThatDoNotAscend) {
  std::mt19937 rng(17);
  const auto ascending = [&](std::size_t n, std::uint32_t spread) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = 0; values.size() < n;) values.push_back(v += 1 + rng() % spread);
    return values;
  };
  std::map<std::u16string, std::vector<std::uint32_t>> lists = {
      {u"甲", ascending(6000, 300)},
      {u"乙", ascending(9000, 200)},
      {u"丁", {0, 0, 4, 9}},  // positions below 1 are no hits
      {u"戊", ascending(700, 40000)}};
  std::vector<bookwriter::TableItem> items;
  for (const auto& [name, values] : lists) items.push_back({bookwriter::packedListImage(values), name, 0});
  // 丙: deltas that wrap, so that its values go 10, 15, 9, 9, 12.
  bookwriter::ByteVec damaged;
  bookwriter::putU32(damaged, 9);
  for (std::uint8_t b : {10, 5, 0x7A, 0xFF, 0xFF, 0xFF, 0x8F, 0, 3}) damaged.push_back(b);
  items.push_back({damaged, u"丙", 0});
  lists[u"丙"] = {10, 15, 9, 9, 12};
  bookwriter::BookWriter writer;
  bookwriter::addText(writer, bookwriter::layoutText({u"甲乙丙丁戊"}, 0x8000), true);
  bookwriter::TableOptions named;
  named.withNames = true;
  writer.addSection(u"tokens", bookwriter::blockTableImage(std::move(items), named));
  test::TempFolder dir;
  writer.writeTo(dir / "book.vdb");
  const auto book = TSorvaneDB::Create(dir / "book.vdb");

  TSearch search;
  for (const char16_t* query :
       {u"甲,乙", u"乙,甲", u"甲,戊", u"甲,丙", u"丙,丁", u"丁,甲", u"丙,丙", u"戊,乙"}) {
    SCOPED_TRACE(utf16ToUtf8(query));
    std::set<std::int32_t> expected;
    for (char16_t word : {query[0], query[2]})
      for (std::uint32_t v : lists.at(std::u16string(1, word)))
        if (std::int32_t(v) >= 1) expected.insert(std::int32_t(v));
    search.execute(*book, query);
    EXPECT_EQ(hitvalues(search), Voffs(expected.begin(), expected.end()));
  }
}

// Random queries over books of random text, each compared with a scan of the token stream.
class QueryDifferential : public ::testing::TestWithParam<bool> {};

TEST_P(QueryDifferential, MatchesAScanOfTheTokens) {
  const bool simplified = GetParam();
  test::TempFolder dir;
  std::mt19937 rng(simplified ? 7 : 11);
  const std::map<std::u16string, std::u16string> synonyms = {
      {u"甲乙", u"丙丁,國"}, {u"戊", u"甲"}, {u"tea", u"cafe,angstrom"}, {u"国体", u"乙,發"}};
  std::vector<std::u16string> synonymLines;
  for (const auto& [key, value] : synonyms) synonymLines.push_back(key + u"=" + value);
  const bookwriter::TextLayout layout = bookwriter::writeSearchBook(
      dir / "book.vdb", test::randomSearchLines(rng, 300), synonymLines, simplified);
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  test::SearchOracle oracle(layout, synonyms, simplified);

  std::vector<std::size_t> cjk;  // tokens where a Chinese term can start
  for (std::size_t i = 0; i < layout.tokens.size(); ++i)
    if (iscjk(layout.tokens[i].text[0])) cjk.push_back(i);
  const auto chineseTerm = [&] {
    std::u16string term;
    const std::size_t length = 1 + rng() % 3;
    for (std::size_t i = cjk[rng() % cjk.size()]; i < layout.tokens.size() && term.size() < length; ++i) {
      const std::u16string& text = layout.tokens[i].text;
      if (layout.tokens[i].cost == 0) continue;
      if (!iscjk(text[0])) break;
      term += text;
    }
    if (term.size() > 1 && rng() % 3 == 0) term[1 + rng() % (term.size() - 1)] = u"?*？＊"[rng() % 4];
    return term;
  };
  const std::u16string latin[] = {u"cafe", u"CAFÉ", u"Ångström", u"ANGSTROM", u"tea", u"Tea", u"癸"};
  const std::u16string operators[] = {u",", u"+", u"-"};
  const std::int32_t distances[] = {-3, 0, 1, 2, 5, 20};
  const std::int32_t gaps[] = {0, 1, 3, 20};

  TSearch search;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::u16string> items;
    const int count = 1 + int(rng() % 9);
    for (int k = 0; k < count; ++k) {
      const unsigned kind = rng() % 20;
      items.push_back(kind < 9    ? chineseTerm()
                      : kind < 13 ? latin[rng() % std::size(latin)]
                                  : operators[rng() % 3]);
    }
    std::u16string query;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const bool terms = k > 0 && items[k].size() > 0 && items[k - 1].size() > 0 &&
                         !(items[k] == u"," || items[k] == u"+" || items[k] == u"-") &&
                         !(items[k - 1] == u"," || items[k - 1] == u"+" || items[k - 1] == u"-");
      if (k > 0 && (terms || rng() % 2)) query += u' ';
      query += items[k];
    }
    const std::int32_t distance = distances[rng() % std::size(distances)];
    const std::int32_t gap = gaps[rng() % std::size(gaps)];
    const TSearchSettings settings{.synonyms = rng() % 2 == 0};
    oracle.synonymsOn = settings.synonyms;
    SCOPED_TRACE(utf16ToUtf8(query) + " within " + std::to_string(distance) + " gap " + std::to_string(gap) +
                 (settings.synonyms ? " synonyms" : ""));

    search.setsettings(settings);
    search.setdistance(distance);
    search.setwildcardgap(gap);
    search.execute(*book, query);
    std::string postfix, expected;
    for (const TSearch::TQueryItem& item : search.postfix())
      postfix += utf16ToUtf8(item.text) + "/" + std::to_string(item.code) + " ";
    for (const test::SearchOracle::Item& item : oracle.postfix(items))
      expected += utf16ToUtf8(item.text) + "/" + std::to_string(item.code) + " ";
    ASSERT_EQ(postfix, expected);
    ASSERT_EQ(hitvalues(search), oracle.query(items, distance, gap));
  }
}

INSTANTIATE_TEST_SUITE_P(BothScripts, QueryDifferential, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Simplified" : "Traditional"; });

}  // namespace
}  // namespace sorvane

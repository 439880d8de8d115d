#include "engine/phrase.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

// Voffs: 甲1 乙2 丙3 甲4 丁5 乙6 丙7 | 甲9 戊10 戊11 乙12 Café14 caf16 乙18 丙19 (the highlight tags take no
// position) | 子21 丑22 寅23 丑24 寅25 丑26 丑27 卯28 | 己30 <p>31..34 庚35. Each line break takes one.
const std::vector<std::u16string> kLines = {u"甲乙丙甲丁乙丙", u"甲戊戊乙 Café caf <HL>乙</HL>丙",
                                            u"子丑寅丑寅丑丑卯", u"己<p>庚"};

class PhraseTest : public ::testing::Test {
 protected:
  void open(const std::vector<std::u16string>& synonyms = {}) {
    bookwriter::writeSearchBook(dir_ / "book.vdb", kLines, synonyms);
    book_ = TSorvaneDB::Create(dir_ / "book.vdb");
  }
  std::vector<std::int32_t> find(std::u16string_view phrase, std::int32_t gap = 20) {
    hits_.search(*book_, phrase, gap, settings_);
    return hitvalues(hits_);
  }

  test::TempFolder dir_;
  std::unique_ptr<TSorvaneDB> book_;
  TPhraseHits hits_;
  TSearchSettings settings_;
};

using Voffs = std::vector<std::int32_t>;

TEST_F(PhraseTest, PostingsOfATokenAreReadInPlace) {
  open();
  const std::unique_ptr<TPackedList> postings = book_->tokenpostings(u"乙");
  ASSERT_TRUE(postings);
  EXPECT_EQ(hitvalues(*postings), (Voffs{2, 6, 12, 18}));
  EXPECT_EQ(hitvalues(*book_->tokenpostings(u"cafe")), (Voffs{14}));  // stored folded
  EXPECT_FALSE(book_->tokenpostings(u"Café"));
  EXPECT_FALSE(book_->tokenpostings(u"癸"));
  EXPECT_FALSE(book_->tokenpostings(u"<p>"));  // tags are not posted
}

TEST_F(PhraseTest, StartsOfPhrasesWithAndWithoutWildcards) {
  settings_.synonyms = false;
  open();
  const std::u16string capped = u"甲" + std::u16string(1023, u'?') + u"癸";
  struct Case {
    std::u16string phrase;
    std::int32_t gap;
    Voffs starts;
  } cases[] = {
      {u"甲", 20, {1, 4, 9}},
      {u"甲乙", 20, {1}},
      {u"乙丙", 20, {2, 6, 18}},  // tags that take no position do not break a phrase
      {u"己庚", 20, {}},          // a structural tag does: it takes four positions
      {u"己????庚", 20, {30}},
      {u"甲?丙", 20, {1}},
      {u"甲*乙", 20, {1, 4, 9}},  // one up to 20 positions between
      {u"甲*乙", 2, {4, 9}},      // one or two positions between
      {u"甲**乙", 1, {4, 9}},     // "**" and "*?" widen one "*"
      {u"甲*?乙", 1, {4, 9}},
      {u"甲？丙", 20, {1}},  // typed full-width wildcards act as the ASCII ones
      {u"甲＊乙", 2, {4, 9}},
      {u"子*寅*卯", 3, {21}},   // only the later 寅 leads on to 卯
      {u"甲?", 20, {1, 4, 9}},  // a trailing wildcard needs nothing to stand there
      {u"甲乙癸", 20, {}},      // one missing word empties the phrase
      {u"癸", 20, {}},
      {u"?甲", 20, {3}},  // a leading wildcard starts on a token: not on the line break before 甲9
      {u"＊甲", 20, {1, 2, 3, 4, 5, 6, 7}},
      {u"?乙丙", 20, {1, 5}},  // nor on the blank before 乙18
      {u"*乙", 2, {1, 4, 5, 10, 11, 16}},
      {u"?*乙", 1, {4, 10, 16}},
      {u"?", 20, {}},  // wildcards alone have no word to stand on
      {u"?*", 20, {}},
      {u"cafe", 20, {14}},
      {u"caf", 20, {16}},
      {capped, 20, {1, 4, 9}},  // the 1,025th position is not read
      {u"", 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(std::u16string_view(c.phrase).substr(0, 12)));
    EXPECT_EQ(find(c.phrase, c.gap), c.starts);
    EXPECT_FALSE(hits_.combined);
  }
  find(capped);
  EXPECT_EQ(hits_.tokencount, 1024);
}

TEST_F(PhraseTest, HitLengthCoversTheEarliestMatch) {
  settings_.synonyms = false;
  open();
  struct Case {
    std::u16string phrase;
    std::int32_t gap;
    std::int32_t at;
    std::int32_t length;
  } cases[] = {
      {u"甲乙", 20, 1, 2},      {u"甲*乙", 20, 1, 6}, {u"甲*乙", 20, 4, 3}, {u"甲*乙", 20, 9, 4},
      {u"甲＊乙", 20, 9, 4},    {u"甲?", 20, 4, 2},   {u"甲*", 20, 4, 2},   {u"子*寅*卯", 3, 21, 8},
      {u"己????庚", 20, 30, 6}, {u"*乙", 2, 4, 3},    {u"*乙", 2, 5, 2},    {u"?乙丙", 20, 1, 3},
      {u"*寅*卯", 3, 22, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.phrase) + " at " + std::to_string(c.at));
    find(c.phrase, c.gap);
    ASSERT_EQ(hits_.seekafter(c.at - 1), c.at);
    EXPECT_EQ(hits_.hitlength(), c.length);
  }
  find(u"癸");
  EXPECT_EQ(hits_.hitlength(), 0);
}

// Far more positions of markup than tokens between the candidates, as only a damaged book would otherwise
// give: the tokens they start on are found all the same.
TEST(PhraseLead, ALeadingWildcardStartsOnTokensAcrossLongMarkup) {
  test::TempFolder dir;
  std::u16string line = u"丙甲";  // 丙1 甲2, twelve structural tags at 3..50, 丁51 甲52 乙53
  for (int i = 0; i < 12; ++i) line += u"<p>";
  bookwriter::writeSearchBook(dir / "book.vdb", {line + u"丁甲乙"});
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  struct Case {
    std::u16string phrase;
    std::int32_t gap;
    Voffs starts;
  } cases[] = {
      {u"?甲", 20, {1, 51}},
      {u"*甲", 2, {1, 51}},
      {u"*乙", 3, {51, 52}},
  };
  TPhraseHits hits;
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.phrase));
    hits.search(*book, c.phrase, c.gap);
    EXPECT_EQ(hitvalues(hits), c.starts);
  }
}

TEST_F(PhraseTest, SynonymsReplaceEachWordByItsVariants) {
  open({u"乙=戊,丁", u"丙=丁", u"丁=癸"});
  {
    settings_.synonyms = true;
    EXPECT_EQ(find(u"乙"), (Voffs{5, 10, 11}));  // the variants' positions, not 乙's own
    EXPECT_EQ(find(u"甲乙"), (Voffs{4, 9}));
    EXPECT_EQ(find(u"丙"), (Voffs{5}));
    EXPECT_EQ(find(u"丁"), Voffs{});  // its one variant is missing
  }
  settings_.synonyms = false;
  EXPECT_EQ(find(u"乙"), (Voffs{2, 6, 12, 18}));
  EXPECT_EQ(find(u"丁"), (Voffs{5}));
}

TEST(PhraseHits, AssignedHitsAreSortedAndDistinct) {
  TPhraseHits hits;
  hits.assignhits({30, 10, 20, 10, 30});  // as ranges taken from a table in value order come
  EXPECT_EQ(hitvalues(hits), (Voffs{10, 20, 30}));
  EXPECT_EQ(hits.count(), 3);
}

// Random phrases over a book of random text, each compared with a scan of the token stream: the starts,
// the token count and the hit length at every start.
TEST(PhraseDifferential, MatchesAScanOfTheTokens) {
  test::TempFolder dir;
  std::mt19937 rng(20240611);
  const std::map<std::u16string, std::u16string> synonyms = {
      {u"戊", u"甲"}, {u"國", u"国,體"}, {u"tea", u"cafe"}};
  std::vector<std::u16string> synonymLines;
  for (const auto& [key, value] : synonyms) synonymLines.push_back(key + u"=" + value);
  const bookwriter::TextLayout layout =
      bookwriter::writeSearchBook(dir / "book.vdb", test::randomSearchLines(rng, 300), synonymLines);
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  test::SearchOracle oracle(layout, synonyms, false);

  std::vector<std::u16string> names;
  for (const bookwriter::WrittenToken& token : layout.tokens) names.push_back(bookwriter::postedName(token));
  const std::u16string wildcards[] = {u"?", u"*", u"？", u"＊", u"**", u"*?", u"?*"};
  TPhraseHits hits;
  for (int round = 0; round < 1500; ++round) {
    // A few tokens that stand together somewhere, some of them replaced by wildcards.
    std::size_t at = rng() % names.size();
    std::u16string phrase;
    const int length = 1 + int(rng() % 4);
    for (int k = 0; k < length && at < names.size(); ++at) {
      if (names[at].empty()) continue;
      const bool wild = k > 0 && rng() % 3 == 0;
      phrase += wild ? wildcards[rng() % std::size(wildcards)] : names[at];
      phrase += u' ';
      ++k;
    }
    if (rng() % 5 == 0) phrase += u"?";
    const std::int32_t gap = rng() % 2 ? 1 + std::int32_t(rng() % 5) : 20;
    const TSearchSettings settings{.synonyms = rng() % 2 == 0};
    oracle.synonymsOn = settings.synonyms;
    SCOPED_TRACE(utf16ToUtf8(phrase) + " gap " + std::to_string(gap) +
                 (settings.synonyms ? " synonyms" : ""));

    const test::SearchOracle::Phrase expected = oracle.phrase(phrase, gap);
    hits.search(*book, phrase, gap, settings);
    ASSERT_EQ(hitvalues(hits), expected.starts);
    ASSERT_EQ(hits.tokencount, expected.tokencount);
    for (std::size_t i = 0; i < expected.starts.size(); ++i) {
      hits.seekafter(expected.starts[i] - 1);
      ASSERT_EQ(hits.hitlength(), expected.lengths[i]) << "at " << expected.starts[i];
    }
  }
}

// Phrases with "*" between a rare word and words of long lists (hundreds of blocks), over a large book of
// random text: a run after a "*" is looked for only where it can follow the run before it, passing over
// the blocks of a long list in between. The starts and hit lengths are those of a scan of the tokens.
TEST(PhraseDifferential, StarsBetweenRareAndFrequentWordsMatchAScanOfTheTokens) {
  test::TempFolder dir;
  std::mt19937 rng(77);
  // 乙 and 丙 on most positions, 甲 and 丁 on about one in a hundred.
  const std::u16string common = u"乙乙乙丙丙", rare = u"甲丁";
  std::vector<std::u16string> lines;
  for (int i = 0; i < 3000; ++i) {
    std::u16string line;
    for (int k = 0; k < 40; ++k) line += rng() % 100 == 0 ? rare[rng() % 2] : common[rng() % common.size()];
    lines.push_back(line);
  }
  const bookwriter::TextLayout layout = bookwriter::writeSearchBook(dir / "book.vdb", lines);
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  test::SearchOracle oracle(layout, {}, false);
  TPhraseHits hits;
  for (const char16_t* phrase : {u"甲*乙", u"甲*乙*丁", u"丁?乙*甲", u"乙*甲", u"甲丙*丙乙", u"*甲*丁",
                                 u"甲**丁", u"丙*甲*乙丙", u"甲*丁*甲"}) {
    for (const std::int32_t gap : {1, 3, 20}) {
      SCOPED_TRACE(utf16ToUtf8(phrase) + " gap " + std::to_string(gap));
      const test::SearchOracle::Phrase expected = oracle.phrase(phrase, gap);
      hits.search(*book, phrase, gap);
      ASSERT_EQ(hitvalues(hits), expected.starts);
      for (std::size_t i = 0; i < expected.starts.size(); ++i) {
        hits.seekafter(expected.starts[i] - 1);
        ASSERT_EQ(hits.hitlength(), expected.lengths[i]) << "at " << expected.starts[i];
      }
    }
  }
}

}  // namespace
}  // namespace sorvane

#include "engine/pairindex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <set>

#include "engine/phrase.h"
#include "engine/search.h"
#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "tests/support/searchoracle.h"
#include "tests/support/tempfolder.h"
#include "tests/support/tokenwriter.h"

namespace sorvane {
namespace {

using Voffs = std::vector<std::int32_t>;

Voffs valuesOf(std::optional<TPackedList> list) {
  if (!list) return {-1};
  return hitvalues(*list);
}

class PairIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_ = bookwriter::writeSearchBook(dir_ / "book.vdb",
                                          {u"山中無甲子，山中無曆日。", u"山中 tea 山中", u"無山中"});
    book_ = TSorvaneDB::Create(dir_ / "book.vdb");
    // Trigrams are kept for every pair seen twice or more, so that a small book has them.
    ASSERT_TRUE(WritePairIndex(*book_, index(), {}, 2));
  }
  std::filesystem::path index() const { return dir_ / "book.pairs"; }
  std::int32_t token(std::u16string_view text) const { return book_->tokenindex(text); }

  test::TempFolder dir_;
  bookwriter::TextLayout layout_;
  std::unique_ptr<TSorvaneDB> book_;
};

// Every pair of posted tokens on neighbouring positions, and nothing else: the lists agree with the tokens
// as the book was written, for pairs seen once (kept in the directory) and more often (kept as lists); the
// same for the trigrams of the pairs seen twice or more.
TEST_F(PairIndexTest, ListsTheVoffsOfEveryPairAndTrigramOfNeighbouringTokens) {
  const auto index = TPairIndex::Open(this->index(), PairStamp(*book_));
  ASSERT_TRUE(index);
  // The posted tokens by voff.
  std::map<std::int32_t, std::u16string> at;
  for (const bookwriter::WrittenToken& token : layout_.tokens)
    if (const std::u16string name = bookwriter::postedName(token); !name.empty()) at[token.voff] = name;
  const auto tokenAt = [&](std::int32_t voff) { return at.contains(voff) ? at[voff] : std::u16string(); };
  std::map<std::vector<std::u16string>, Voffs> pairs, trigrams;
  for (const auto& [voff, name] : at) {
    if (tokenAt(voff + 1).empty()) continue;
    pairs[{name, tokenAt(voff + 1)}].push_back(voff);
    if (!tokenAt(voff + 2).empty()) trigrams[{name, tokenAt(voff + 1), tokenAt(voff + 2)}].push_back(voff);
  }
  ASSERT_GE((pairs[{u"山", u"中"}].size()), 4u);
  ASSERT_EQ((pairs[{u"甲", u"子"}].size()), 1u);
  for (const auto& [pair, voffs] : pairs)
    EXPECT_EQ(valuesOf(index->postings(token(pair[0]), token(pair[1]))), voffs)
        << utf16ToUtf8(pair[0] + u"|" + pair[1]);
  for (const auto& [trigram, voffs] : trigrams) {
    const bool kept = pairs[{trigram[0], trigram[1]}].size() >= 2;
    EXPECT_EQ(valuesOf(index->postings(token(trigram[0]), token(trigram[1]), token(trigram[2]))),
              kept ? voffs : Voffs{-1})
        << utf16ToUtf8(trigram[0] + trigram[1] + trigram[2]);
  }
  // Neighbours that never stand together, a pair across a blank, and tokens the book does not have.
  EXPECT_EQ(valuesOf(index->postings(token(u"子"), token(u"山"))), Voffs{});
  EXPECT_EQ(valuesOf(index->postings(token(u"中"), token(u"tea"))), Voffs{});
  EXPECT_EQ(valuesOf(index->postings(token(u"山"), token(u"中"), token(u"山"))), Voffs{});
  EXPECT_EQ(valuesOf(index->postings(token(u"子"), token(u"山"), token(u"中"))), Voffs{});
  EXPECT_EQ(valuesOf(index->postings(-1, token(u"山"))), Voffs{-1});
  EXPECT_EQ(valuesOf(index->postings(token(u"山"), book_->tokens().count())), Voffs{-1});
  EXPECT_EQ(valuesOf(index->postings(token(u"山"), token(u"中"), -1)), Voffs{-1});
}

// The index serves only the book file it was made from: another state of the file, another book, or a
// damaged or cut index file is not opened, and searches then go on from the postings with the same hits.
TEST_F(PairIndexTest, IsOpenedOnlyForTheBookFileItWasMadeFrom) {
  const std::vector<std::uint8_t> good = test::readBytes(index());
  const TPairStamp stamp = PairStamp(*book_);
  struct Case {
    const char* what;
    std::function<TPairStamp(TPairStamp)> stamp;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  const auto same = [](TPairStamp s) { return s; };
  const auto untouched = [](std::vector<std::uint8_t>&) {};
  const Case cases[] = {
      {"the same book", same, untouched},
      {"the book rewritten since",
       [](TPairStamp s) {
         s.modified += 1;
         return s;
       },
       untouched},
      {"a book of another size",
       [](TPairStamp s) {
         s.size += 1;
         return s;
       },
       untouched},
      {"another header",
       [](TPairStamp s) {
         s.headercrc ^= 1;
         return s;
       },
       untouched},
      {"other tokens",
       [](TPairStamp s) {
         s.tokencount += 1;
         return s;
       },
       untouched},
      {"a flipped header byte", same, [](auto& b) { b[20] ^= 0x40; }},
      {"a cut file", same, [](auto& b) { b.resize(b.size() - 8); }},
      {"a longer file", same, [](auto& b) { b.push_back(0); }},
      {"a file shorter than a header", same, [](auto& b) { b.resize(10); }},
      {"an empty file", same, [](auto& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    test::writeBytes(index(), bytes);
    EXPECT_EQ(TPairIndex::Open(index(), c.stamp(stamp)) != nullptr, std::string(c.what) == "the same book");
  }
  std::filesystem::remove(index());
  EXPECT_FALSE(TPairIndex::Open(index(), stamp));
  std::filesystem::create_directory(index());
  EXPECT_FALSE(TPairIndex::Open(index(), stamp));
}

// A directory entry or list that points outside the index reads as "not indexed", never past the file.
TEST_F(PairIndexTest, ADamagedEntryReadsAsNotIndexed) {
  std::vector<std::uint8_t> bytes = test::readBytes(index());
  const auto open = TPairIndex::Open(index(), PairStamp(*book_));
  ASSERT_TRUE(open);
  const Voffs together = valuesOf(open->postings(token(u"山"), token(u"中")));
  ASSERT_GT(together.size(), 1u);
  // The pairs area follows the lists and the first-token table (sizes from the header): every reference to
  // a list in it is made to point far outside.
  const std::size_t pairsAt = TPairIndex::kHeaderSize + loadU32(bytes, 40) + 4 * (loadU32(bytes, 12) + 1);
  for (std::size_t at = pairsAt + 4; at < pairsAt + 8 * loadU32(bytes, 48); at += 8)
    if (!(bytes[at + 3] & 0x80)) bytes[at + 2] = 0x7F;
  test::writeBytes(dir_ / "damaged.pairs", bytes);
  const auto damaged = TPairIndex::Open(dir_ / "damaged.pairs", PairStamp(*book_));
  ASSERT_TRUE(damaged);
  EXPECT_EQ(valuesOf(damaged->postings(token(u"山"), token(u"中"))), Voffs{-1});
}

// Books whose postings could give other pairs than the index would hold get none: a voff posted twice.
TEST(PairIndexWrite, ABookWithTwoTokensAtOneVoffGetsNoIndex) {
  test::TempFolder dir;
  const bookwriter::TextLayout layout = bookwriter::layoutText({u"甲乙丙"}, 0x8000);
  bookwriter::Postings postings = bookwriter::tokenPostings(layout);
  postings[u"丁"] = postings[u"乙"];
  bookwriter::BookWriter writer;
  bookwriter::addText(writer, layout, true);
  bookwriter::addTokens(writer, postings);
  writer.writeTo(dir / "book.vdb");
  const auto book = TSorvaneDB::Create(dir / "book.vdb");
  EXPECT_FALSE(WritePairIndex(*book, dir / "book.pairs"));
  EXPECT_FALSE(std::filesystem::exists(dir / "book.pairs"));
}

TEST_F(PairIndexTest, AStoppedBuildLeavesNothingBehind) {
  std::filesystem::remove(index());
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(WritePairIndex(*book_, index(), stop.get_token()));
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    if (entry.path().extension() != ".vdb") left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

// Random phrases and queries over a book of random text: the hits with the book's pair index attached (with
// the trigrams of every pair seen twice or more) are the hits without it, with synonyms on and off, wildcards
// and operators among the words.
TEST(PairIndexSearch, FindsWhatThePostingsFind) {
  test::TempFolder dir;
  std::mt19937 rng(20261213);
  const std::vector<std::u16string> synonymLines = {u"戊=甲", u"國=国,體"};
  const bookwriter::TextLayout layout =
      bookwriter::writeSearchBook(dir / "book.vdb", test::randomSearchLines(rng, 300), synonymLines);
  const auto plain = TSorvaneDB::Create(dir / "book.vdb");
  const auto indexed = TSorvaneDB::Create(dir / "book.vdb");
  ASSERT_TRUE(WritePairIndex(*indexed, dir / "book.pairs", {}, 2));
  indexed->pairslot()->set(TPairIndex::Open(dir / "book.pairs", PairStamp(*indexed)));
  ASSERT_TRUE(indexed->pairindex());

  std::vector<std::u16string> names;
  for (const bookwriter::WrittenToken& token : layout.tokens) names.push_back(bookwriter::postedName(token));
  const std::u16string joins[] = {u"", u"", u"", u"?", u"*", u",", u" ", u"-"};
  for (int round = 0; round < 1500; ++round) {
    std::size_t at = rng() % names.size();
    std::u16string query;
    const int length = 2 + int(rng() % 6);
    for (int k = 0; k < length && at < names.size(); ++at) {
      if (names[at].empty()) continue;
      if (k > 0) query += joins[rng() % std::size(joins)];
      query += names[at];
      ++k;
    }
    if (rng() % 8 == 0) query = u"?" + query;
    test::SynonymSwitch synonymsOn(rng() % 2 == 0);
    SCOPED_TRACE(utf16ToUtf8(query));
    TSearch expected, found;
    expected.execute(*plain, query);
    found.execute(*indexed, query);
    ASSERT_EQ(hitvalues(found), hitvalues(expected));
  }
}

// The cache folder keeps its pair indexes within bounds: those used longest ago go first, the one just
// written never, and other files stay.
TEST(PairIndexCache, ThePairIndexesUsedLongestAgoGoFirst) {
  test::TempFolder dir;
  const auto now = std::filesystem::file_time_type::clock::now();
  const std::pair<const char*, int> files[] = {
      {"kept.pairs", 40}, {"a.pairs", 30}, {"b.pairs", 20}, {"c.pairs", 10}, {"other.tmp", 50}};
  for (const auto& [name, hoursAgo] : files) {
    test::writeBytes(dir / name, std::vector<std::uint8_t>(100));
    std::filesystem::last_write_time(dir / name, now - std::chrono::hours(hoursAgo));
  }
  PrunePairIndexes(dir / "kept.pairs", 250);
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"kept.pairs", "c.pairs", "other.tmp"}));
}

// Books opened through the pool have their index built in the background, into the cache folder, and
// attached when done; a book opened again later finds it there at once.
TEST(PairIndexer, BuildsTheIndexOfAPooledBookAndAttachesIt) {
  test::TempFolder dir;
  bookwriter::writeSearchBook(dir / "book.vdb", {u"山中無甲子，山中無曆日。"});
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  const bool savedSwitch = SearchSettings.pairindexes;
  SearchSettings.pairindexes = true;

  createdatabasepool();
  TSorvaneDB* book = OpenDatabase(dir / "book.vdb");
  waitforpairindexes();
  EXPECT_TRUE(book->pairindex());
  EXPECT_TRUE(std::filesystem::exists(PairIndexFile(book->filename())));
  TPhraseHits hits;
  hits.search(*book, u"山中無", 20);
  EXPECT_EQ(hitvalues(hits).size(), 2u);
  freedatabasepool();

  createdatabasepool();
  book = OpenDatabase(dir / "book.vdb");
  EXPECT_TRUE(book->pairindex());
  freedatabasepool();

  SearchSettings.pairindexes = savedSwitch;
  if (saved)
    ::setenv("XDG_CACHE_HOME", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace sorvane

#include "engine/pairindex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "engine/fileio.h"
#include "engine/phrase.h"
#include "engine/plaintext.h"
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
  // A book just written is known to be the one sealed only from its contents.
  const auto index = TPairIndex::Open(this->index(), *book_, TSealCheck::kReadingContents);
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

// ---- Only the book's own index is used, and a damaged one never changes a result ----

using Lines = std::vector<std::u16string>;

// Every distinct phrase of two and of three neighbouring posted tokens: together they read every pair and
// trigram list of an index with the trigrams of every pair seen twice or more, and every range of entries.
std::vector<std::u16string> neighbourPhrases(const bookwriter::TextLayout& layout) {
  std::map<std::int32_t, std::u16string> at;
  for (const bookwriter::WrittenToken& token : layout.tokens)
    if (const std::u16string name = bookwriter::postedName(token); !name.empty()) at[token.voff] = name;
  // Two words of letters stand apart by a blank, which takes no position.
  const auto join = [](const std::u16string& a, const std::u16string& b) {
    const auto letters = [](const std::u16string& w) { return w[0] < 0x80 && std::isalpha(w[0]); };
    return letters(a) && letters(b) ? a + u" " + b : a + b;
  };
  std::set<std::u16string> phrases;
  for (const auto& [voff, name] : at) {
    const auto second = at.find(voff + 1);
    if (second == at.end()) continue;
    phrases.insert(join(name, second->second));
    if (const auto third = at.find(voff + 2); third != at.end())
      phrases.insert(join(join(name, second->second), third->second));
  }
  return {phrases.begin(), phrases.end()};
}

// The first two different characters of the book standing side by side, swapped: every posting list keeps
// its length.
Lines withTwoLettersSwapped(Lines lines) {
  for (std::u16string& line : lines)
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i] >= 0x4E00 && line[i + 1] >= 0x4E00 && line[i] != line[i + 1]) {
        std::swap(line[i], line[i + 1]);
        return lines;
      }
  return lines;
}

// The first of the book's characters replaced by another it has: the two lists change length, the book
// keeps its size.
Lines withOneLetterReplaced(Lines lines) {
  for (std::u16string& line : lines)
    for (char16_t& c : line)
      if (c == u'甲') {
        c = u'乙';
        return lines;
      }
  return lines;
}

class PairIndexTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(20261214);
    lines_ = test::randomSearchLines(rng, 400);
    writeBook(book(), lines_);
    bookBytes_ = test::readBytes(book());
    bookTime_ = std::filesystem::last_write_time(book());
    const auto opened = TSorvaneDB::Create(book());
    ASSERT_TRUE(WritePairIndex(*opened, index(), {}, 2));
    indexBytes_ = test::readBytes(index());
  }
  std::filesystem::path book() const { return dir_ / "book.vdb"; }
  std::filesystem::path index() const { return dir_ / "book.pairs"; }
  // Uncompressed: editions of the same length are files of the same size and header.
  static bookwriter::TextLayout writeBook(const std::filesystem::path& path, const Lines& lines) {
    return bookwriter::writeSearchBook(path, lines, {}, false, false);
  }
  // Another book file in place of the book, with the book's modification time.
  void replaceBook(const Lines& lines) {
    writeBook(dir_ / "edition.vdb", lines);
    std::filesystem::rename(dir_ / "edition.vdb", book());
    std::filesystem::last_write_time(book(), bookTime_);
  }
  // The index file damaged, its modification time restored.
  void damageIndex(const std::function<void(std::vector<std::uint8_t>&)>& damage) {
    const auto time = std::filesystem::last_write_time(index());
    std::vector<std::uint8_t> bytes = indexBytes_;
    damage(bytes);
    test::writeBytes(index(), bytes);
    std::filesystem::last_write_time(index(), time);
  }
  std::size_t listsAt() const { return TPairIndex::kHeaderSize; }
  std::size_t firstsAt() const { return listsAt() + loadU32(indexBytes_, TPairIndex::kListsSizeAt); }
  std::size_t pairsAt() const {
    return firstsAt() + TPairIndex::kFirstSize * (loadU32(indexBytes_, TPairIndex::kIndexedAt) + 1);
  }
  std::size_t longPairsAt() const {
    return pairsAt() + TPairIndex::kEntrySize * loadU32(indexBytes_, TPairIndex::kPairCountAt);
  }
  std::size_t trigramsAt() const {
    return longPairsAt() +
           TPairIndex::kLongPairSize * (loadU32(indexBytes_, TPairIndex::kLongPairCountAt) + 1);
  }
  std::size_t sumsAt() const {
    return trigramsAt() + TPairIndex::kEntrySize * loadU32(indexBytes_, TPairIndex::kTrigramCountAt);
  }

  test::TempFolder dir_;
  Lines lines_;
  std::vector<std::uint8_t> bookBytes_, indexBytes_;
  std::filesystem::file_time_type bookTime_;
};

// The index is used only with the book file it was made from, however like it another file is (size, header
// and time the same); a damaged index file is refused or, when the damage is past its header, found at the
// first look-up that reads a damaged part, dropped from the book and removed. Every phrase finds exactly what
// it finds without the index.
TEST_F(PairIndexTrust, OnlyTheBooksOwnSoundIndexIsUsedAndResultsNeverChange) {
  ASSERT_GT(indexBytes_.size(), 40'000u);
  ASSERT_GT(loadU32(indexBytes_, TPairIndex::kLongPairCountAt), 0u);
  const auto flip = [](std::size_t at) { return [at](std::vector<std::uint8_t>& b) { b[at] ^= 0x5A; }; };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool opens, damaged;
  };
  const Case cases[] = {
      {"the same book", [] {}, true, false},
      {"the same book copied with its times", [&] { replaceBook(lines_); }, true, false},
      {"the book rewritten since",
       [&] { std::filesystem::last_write_time(book(), bookTime_ + std::chrono::seconds(1)); }, false, false},
      {"another edition of the same size and header, its time set back",
       [&] { replaceBook(withOneLetterReplaced(lines_)); }, false, false},
      {"two letters swapped: size, header, directories and time the same",
       [&] { replaceBook(withTwoLettersSwapped(lines_)); }, false, false},
      {"20,000 bytes flipped in the body, header intact, time restored",
       [&] {
         damageIndex([](std::vector<std::uint8_t>& b) {
           std::mt19937 rng(7);
           for (int i = 0; i < 20'000; ++i)
             b[TPairIndex::kHeaderSize + rng() % (b.size() - TPairIndex::kHeaderSize)] ^= 1 + rng() % 255;
         });
       },
       true, true},
      {"a byte of a list flipped", [&] { damageIndex(flip(firstsAt() - 1)); }, true, true},
      {"a byte of the first-token table flipped", [&] { damageIndex(flip(firstsAt() + 5)); }, true, true},
      {"a byte of a pair entry flipped", [&] { damageIndex(flip(pairsAt() + 4)); }, true, true},
      {"a byte of a long pair flipped", [&] { damageIndex(flip(longPairsAt() + 4)); }, true, true},
      {"a byte of a trigram entry flipped", [&] { damageIndex(flip(trigramsAt() + 4)); }, true, true},
      {"a byte of a block's sum flipped", [&] { damageIndex(flip(sumsAt() + 1)); }, true, true},
      {"a flipped header byte", [&] { damageIndex(flip(20)); }, false, false},
      {"a cut file", [&] { damageIndex([](auto& b) { b.erase(b.end() - 8, b.end()); }); }, false, false},
      {"a longer file", [&] { damageIndex([](auto& b) { b.push_back(0); }); }, false, false},
      {"a file shorter than a header", [&] { damageIndex([](auto& b) { b.resize(10); }); }, false, false},
      {"an empty file", [&] { damageIndex([](auto& b) { b.clear(); }); }, false, false},
      {"no file", [&] { std::filesystem::remove(index()); }, false, false},
      {"a folder in its place",
       [&] {
         std::filesystem::remove(index());
         std::filesystem::create_directory(index());
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(index());
    test::writeBytes(book(), bookBytes_);
    std::filesystem::last_write_time(book(), bookTime_);
    test::writeBytes(index(), indexBytes_);
    c.make();
    const auto plain = TSorvaneDB::Create(book());
    const auto indexed = TSorvaneDB::Create(book());
    const auto index = TPairIndex::Open(this->index(), *indexed, TSealCheck::kReadingContents);
    EXPECT_EQ(index != nullptr, c.opens);
    indexed->pairslot()->set(index);
    for (const std::u16string& phrase : neighbourPhrases(bookwriter::layoutText(lines_, 0x8000))) {
      TPhraseHits expected, found;
      expected.search(*plain, phrase, 20);
      found.search(*indexed, phrase, 20);
      ASSERT_EQ(hitvalues(found), hitvalues(expected)) << utf16ToUtf8(phrase);
    }
    if (!index) continue;
    EXPECT_EQ(index->damaged(), c.damaged);
    EXPECT_EQ(indexed->pairindex() == nullptr, c.damaged);
    EXPECT_EQ(std::filesystem::exists(this->index()), !c.damaged);
  }
}

// A directory entry or list that points outside the index reads as "not indexed", never past the file.
TEST_F(PairIndexTest, ADamagedEntryReadsAsNotIndexed) {
  std::vector<std::uint8_t> bytes = test::readBytes(index());
  const auto open = TPairIndex::Open(index(), *book_, TSealCheck::kReadingContents);
  ASSERT_TRUE(open);
  const Voffs together = valuesOf(open->postings(token(u"山"), token(u"中")));
  ASSERT_GT(together.size(), 1u);
  // The pairs area follows the lists and the first-token table (sizes from the header): every reference to
  // a list in it is made to point far outside.
  const std::size_t pairsAt = TPairIndex::kHeaderSize + loadU32(bytes, TPairIndex::kListsSizeAt) +
                              TPairIndex::kFirstSize * (loadU32(bytes, TPairIndex::kIndexedAt) + 1);
  for (std::size_t at = pairsAt + 4; at < pairsAt + 8 * loadU32(bytes, TPairIndex::kPairCountAt); at += 8)
    if (!(bytes[at + 3] & 0x80)) bytes[at + 2] = 0x7F;
  test::writeBytes(dir_ / "damaged.pairs", bytes);
  const auto damaged = TPairIndex::Open(dir_ / "damaged.pairs", *book_, TSealCheck::kReadingContents);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(valuesOf(damaged->postings(token(u"山"), token(u"中"))), Voffs{-1});
  EXPECT_TRUE(damaged->damaged());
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

// The index file without the book's seal and the header's checksum, which the seal changes.
std::vector<std::uint8_t> withoutSeal(std::vector<std::uint8_t> bytes) {
  std::fill_n(bytes.begin() + TPairIndex::kSealAt, TBookSeal::kSize, 0);
  std::fill_n(bytes.begin() + TPairIndex::kChecksumAt, 4, 0);
  return bytes;
}

// A book gone through in many windows of voffs, the index merged from their runs, gets the very index that
// one window gives it: pairs and trigrams that straddle windows included, and no scratch file stays behind.
TEST(PairIndexWrite, ManyWindowsWriteTheIndexThatOneWrites) {
  test::TempFolder dir;
  std::mt19937 rng(4);
  struct Case {
    const char* what;
    Lines lines;
    std::vector<std::int64_t> windows;
  };
  const Case cases[] = {
      {"a poem", {u"山中無甲子，山中無曆日。", u"山中 tea 山中", u"無山中"}, {1, 2, 3, 5}},
      {"random lines", test::randomSearchLines(rng, 300), {97, 1000, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bookwriter::writeSearchBook(dir / "book.vdb", c.lines);
    const auto book = TSorvaneDB::Create(dir / "book.vdb");
    ASSERT_TRUE(WritePairIndex(*book, dir / "one.pairs", {}, 2));
    const std::vector<std::uint8_t> one = withoutSeal(test::readBytes(dir / "one.pairs"));
    for (std::int64_t window : c.windows) {
      SCOPED_TRACE(window);
      ASSERT_TRUE(WritePairIndex(*book, dir / "many.pairs", {}, 2, window));
      EXPECT_EQ(withoutSeal(test::readBytes(dir / "many.pairs")), one);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"book.vdb", "many.pairs", "one.pairs"}));
  }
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
  indexed->pairslot()->set(TPairIndex::Open(dir / "book.pairs", *indexed, TSealCheck::kReadingContents));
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
    const TSearchSettings settings{.synonyms = rng() % 2 == 0};
    SCOPED_TRACE(utf16ToUtf8(query));
    TSearch expected, found;
    expected.setsettings(settings);
    found.setsettings(settings);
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

// The pool with pair indexes on, its cache folder in a test folder.
class PooledPairIndex : public ::testing::Test {
 protected:
  void SetUp() override { createdatabasepool(indexing()); }
  void TearDown() override { freedatabasepool(); }
  static TBookPoolOptions indexing() { return {.programFolder = {}, .pairIndexes = true}; }
  std::filesystem::path book() const { return dir_ / "book.vdb"; }

  test::TempFolder dir_;
  test::ScopedEnvironment cacheHome_{"XDG_CACHE_HOME", dir_ / "cache"};
};

// Books opened through the pool have their index built in the background, into the cache folder, and
// attached when done. A book opened again later finds it there: at once when the book file has not changed
// since it was sealed, else once its contents are found the same (the index is not built again).
TEST_F(PooledPairIndex, BuildsTheIndexOfAPooledBookAndAttachesIt) {
  bookwriter::writeSearchBook(book(), {u"山中無甲子，山中無曆日。"});
  std::this_thread::sleep_for(kSettled + std::chrono::milliseconds(100));
  TSorvaneDB* book = OpenDatabase(this->book());
  waitforpairindexes();
  EXPECT_TRUE(book->pairindex());
  const std::filesystem::path file = PairIndexFile(book->filename());
  const TFileIdentity built = FileIdentity(file);
  EXPECT_NE(built.inode, 0u);
  TPhraseHits hits;
  hits.search(*book, u"山中無", 20);
  EXPECT_EQ(hitvalues(hits).size(), 2u);
  freedatabasepool();

  createdatabasepool(indexing());
  book = OpenDatabase(this->book());
  EXPECT_TRUE(book->pairindex());
  freedatabasepool();

  std::filesystem::permissions(this->book(), std::filesystem::perms::owner_read);
  createdatabasepool(indexing());
  book = OpenDatabase(this->book());
  EXPECT_FALSE(book->pairindex());
  waitforpairindexes();
  EXPECT_TRUE(book->pairindex());
  EXPECT_EQ(FileIdentity(file).inode, built.inode);
}

// An index damaged after it was attached is found out by the look-up that reads the damaged part: the
// search goes on from the postings with the same hits, the index is dropped and its file built anew.
TEST_F(PooledPairIndex, ADamagedIndexIsDroppedAndBuiltAgain) {
  std::mt19937 rng(26);
  const bookwriter::TextLayout layout =
      bookwriter::writeSearchBook(book(), test::randomSearchLines(rng, 200));
  TSorvaneDB* book = OpenDatabase(this->book());
  waitforpairindexes();
  const std::shared_ptr<const TPairIndex> index = book->pairindex();
  ASSERT_TRUE(index);
  const std::filesystem::path file = PairIndexFile(book->filename());
  {
    // Written through the file, the damage shows in the index's mapping at once.
    std::vector<std::uint8_t> bytes = test::readBytes(file);
    for (std::size_t at = TPairIndex::kHeaderSize; at < bytes.size(); at += 97) bytes[at] ^= 0x24;
    const TFileDescriptor fd(::open(file.c_str(), O_WRONLY));
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  const auto plain = TSorvaneDB::Create(this->book());
  for (const std::u16string& phrase : neighbourPhrases(layout)) {
    TPhraseHits expected, found;
    expected.search(*plain, phrase, 20);
    found.search(*book, phrase, 20);
    ASSERT_EQ(hitvalues(found), hitvalues(expected)) << utf16ToUtf8(phrase);
  }
  EXPECT_TRUE(index->damaged());
  EXPECT_NE(book->pairindex(), index);
  waitforpairindexes();
  ASSERT_TRUE(book->pairindex());
  EXPECT_FALSE(book->pairindex()->damaged());
  EXPECT_TRUE(std::filesystem::exists(file));
}

// An index cut short while the book is open (by another reader's cleaning of the cache, a full disk or a
// person), after searches have read it and found its sums right: what it reads then is zeros, which no sum
// already found right catches. Every search still finds what the postings find; the index is dropped at once
// and built again.
TEST_F(PooledPairIndex, AnIndexCutShortWhileInUseIsDroppedAndBuiltAgain) {
  std::mt19937 rng(27);
  const bookwriter::TextLayout layout =
      bookwriter::writeSearchBook(book(), test::randomSearchLines(rng, 500));
  TSorvaneDB* book = OpenDatabase(this->book());
  waitforpairindexes();
  const std::shared_ptr<const TPairIndex> index = book->pairindex();
  ASSERT_TRUE(index);
  const std::filesystem::path file = PairIndexFile(book->filename());
  const std::uintmax_t size = std::filesystem::file_size(file);
  ASSERT_GT(size, 3 * 4096u);  // pages past the cut
  const auto plain = TSorvaneDB::Create(this->book());
  const std::vector<std::u16string> phrases = neighbourPhrases(layout);
  std::vector<std::vector<std::int32_t>> expected;
  for (const std::u16string& phrase : phrases) {
    TPhraseHits hits;
    hits.search(*plain, phrase, 20);
    expected.push_back(hitvalues(hits));
    hits.search(*book, phrase, 20);
    ASSERT_EQ(hitvalues(hits), expected.back()) << utf16ToUtf8(phrase);
  }
  ASSERT_EQ(book->pairindex(), index);

  ASSERT_EQ(::truncate(file.c_str(), 1000), 0);
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    TPhraseHits hits;
    hits.search(*book, phrases[i], 20);
    ASSERT_EQ(hitvalues(hits), expected[i]) << utf16ToUtf8(phrases[i]);
  }
  EXPECT_TRUE(index->damaged());
  EXPECT_NE(book->pairindex(), index);
  waitforpairindexes();
  ASSERT_TRUE(book->pairindex());
  EXPECT_NE(book->pairindex(), index);
  EXPECT_EQ(std::filesystem::file_size(file), size);
}

// Nothing in the cache folder is followed as a link. A link at the name of the book's pair index or plain
// copy, to a file outside the folder (one of the person's, the book's own index or copy moved there, or
// nothing), is neither read, timed nor written through: attaching removes it, and the book's files are
// built anew in its place. What it names keeps its bytes, mode and time.
TEST_F(PooledPairIndex, LinksInTheCacheFolderAreRemovedNeverFollowed) {
  bookwriter::writeSearchBook(book(), {u"山中無甲子，山中無曆日。", u"山中 tea 山中"});
  std::this_thread::sleep_for(kSettled + std::chrono::milliseconds(100));
  OpenDatabase(this->book());
  waitforpairindexes();
  freedatabasepool();
  const std::filesystem::path cached[] = {PairIndexFile(book()), PlainTextFile(book())};
  std::vector<std::vector<std::uint8_t>> built;
  for (const std::filesystem::path& file : cached) built.push_back(test::readBytes(file));
  ASSERT_FALSE(built[0].empty());
  ASSERT_FALSE(built[1].empty());
  const std::filesystem::path outside = dir_ / "outside";
  std::filesystem::create_directory(outside);

  const struct {
    const char* what;
    // Puts the outside file named after the cache file in place, or none.
    std::function<void(const std::filesystem::path& cacheFile, const std::filesystem::path& target)> make;
  } cases[] = {
      {"a file of the person's",
       [](const auto&, const auto& target) { test::writeBytes(target, std::vector<std::uint8_t>(27, 'x')); }},
      {"the book's own file moved outside",
       [](const auto& cacheFile, const auto& target) { std::filesystem::rename(cacheFile, target); }},
      {"nothing", [](const auto&, const auto&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::optional<test::FileState>> before;
    for (std::size_t i = 0; i < std::size(cached); ++i) {
      const std::filesystem::path target = outside / cached[i].filename();
      std::filesystem::remove(target);
      test::writeBytes(cached[i], built[i]);
      c.make(cached[i], target);
      if (std::filesystem::exists(target))
        std::filesystem::last_write_time(target,
                                         std::filesystem::last_write_time(target) - std::chrono::hours(5));
      std::filesystem::remove(cached[i]);
      std::filesystem::create_symlink(target, cached[i]);
      before.push_back(test::fileState(target));
    }
    // Attached to a book of its own, as a context run and Search All attach them.
    const auto own = TSorvaneDB::Create(book());
    EXPECT_FALSE(AttachPairIndex(*own));
    EXPECT_FALSE(AttachPlainText(*own));
    createdatabasepool(indexing());
    const TSorvaneDB* pooled = OpenDatabase(this->book());
    waitforpairindexes();
    EXPECT_TRUE(pooled->pairindex());
    freedatabasepool();
    for (std::size_t i = 0; i < std::size(cached); ++i) {
      SCOPED_TRACE(cached[i].extension());
      EXPECT_EQ(test::fileState(outside / cached[i].filename()), before[i]);
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(cached[i])));
    }
    EXPECT_TRUE(AttachPairIndex(*own));
    EXPECT_TRUE(AttachPlainText(*own));
  }
}

}  // namespace
}  // namespace sorvane

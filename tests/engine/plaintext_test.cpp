#include "engine/plaintext.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/pairindex.h"
#include "engine/phrase.h"
#include "engine/srcpack.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

// Lines of CJK text, Latin words and markup, some long enough to run over several blocks.
std::vector<std::u16string> sampleLines(std::uint32_t seed, int count) {
  static const std::vector<std::u16string> pieces = {
      u"國", u"書", u"經", u"之", u"。", u"abc", u"<HL>", u"</HL>", u"<PN id=7>", u" ", u"\U00020000"};
  std::mt19937 rng(seed);
  std::vector<std::u16string> lines;
  for (int i = 0; i < count; ++i) {
    std::u16string line = u"始";
    const int n = int(rng() % (i % 10 == 0 ? 200 : 20));
    for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
    lines.push_back(line + u"終");
  }
  return lines;
}

class PlainTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write(dir_ / "book.vdb", sampleLines(3, 120));
    book_ = TSorvaneDB::Create(dir_ / "book.vdb");
    ASSERT_GT(book_->text().blockcount(), 20);
    ASSERT_TRUE(WritePlainText(*book_, copy()));
  }
  static void write(const std::filesystem::path& file, const std::vector<std::u16string>& lines,
                    bool compressed = true) {
    bookwriter::BookWriter w;
    addText(w, bookwriter::layoutText(lines, 128), compressed);
    w.writeTo(file);
  }
  std::shared_ptr<const TPlainText> open(const TSorvaneDB& book) const {
    return TPlainText::Open(copy(), book, TSealCheck::kReadingContents);
  }
  std::filesystem::path copy() const { return dir_ / "book.text"; }

  // Every line and a spread of ranges, as a store reads them.
  static std::vector<std::u16string> everything(TSrcUnpacker& text) {
    std::vector<std::u16string> out;
    for (std::int32_t line = 0; line < text.linecount(); ++line) out.push_back(text.getline(line, 0));
    for (std::int32_t start = 1; start < text.linevoff(text.linecount()); start += 7)
      out.push_back(text.getvofftext(start, 1 + start % 4, 0));
    return out;
  }

  test::TempFolder dir_;
  std::unique_ptr<TSorvaneDB> book_;
};

// The copy holds each block's text as the book decompresses it, and a store reading through it decompresses
// nothing and reads every line and range as it did.
TEST_F(PlainTextTest, HoldsEveryBlockAsTheBookDecompressesIt) {
  const std::shared_ptr<const TPlainText> plain = open(*book_);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->blockcount(), book_->text().blockcount());
  for (std::int32_t b = 0; b < plain->blockcount(); ++b) {
    SCOPED_TRACE(b);
    ASSERT_TRUE(plain->block(b));
    EXPECT_EQ(*plain->block(b), book_->text().readblock(b));
  }
  EXPECT_FALSE(plain->block(-1));
  EXPECT_FALSE(plain->block(plain->blockcount()));

  const std::vector<std::u16string> expected = everything(book_->text());
  const auto withCopy = TSorvaneDB::Create(dir_ / "book.vdb");
  withCopy->text().setplaintext(plain);
  EXPECT_EQ(everything(withCopy->text()), expected);
  EXPECT_EQ(everything(*withCopy->text().reader()), expected);
  EXPECT_EQ(withCopy->text().decompressions(), 0);
  EXPECT_FALSE(plain->damaged());
}

// A copy that is not the book's, or is damaged, is not opened; a block damaged inside an opened copy is never
// read from it, nor is any other block after it, and its file goes, to be made again.
TEST_F(PlainTextTest, IsNeverUsedForAnotherBookOrWhenDamaged) {
  const std::vector<std::uint8_t> good = test::readBytes(copy());
  write(dir_ / "other.vdb", sampleLines(4, 120));
  const auto other = TSorvaneDB::Create(dir_ / "other.vdb");
  const std::size_t blocks = TPlainText::kHeaderSize;
  const std::size_t texts = blocks + TPlainText::kEntrySize * std::size_t(book_->text().blockcount());
  const struct {
    const char* what;
    const TSorvaneDB& book;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    bool opens;
  } cases[] = {
      {"the book's own", *book_, [](auto&) {}, true},
      {"another book's", *other, [](auto&) {}, false},
      {"a flipped header byte", *book_, [](auto& b) { b[TPlainText::kBlockCountAt] ^= 1; }, false},
      {"a flipped byte of the blocks table", *book_, [&](auto& b) { b[blocks + 9] ^= 1; }, false},
      {"a cut file", *book_, [](auto& b) { b.erase(b.end() - 2, b.end()); }, false},
      {"a longer file", *book_, [](auto& b) { b.push_back(0); }, false},
      {"a file shorter than a header", *book_, [](auto& b) { b.resize(10); }, false},
      {"an empty file", *book_, [](auto& b) { b.clear(); }, false},
      {"a flipped byte of a text", *book_, [&](auto& b) { b[texts + 3] ^= 1; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    test::writeBytes(copy(), bytes);
    EXPECT_EQ(open(c.book) != nullptr, c.opens);
  }

  // The damaged text: block 0 fails its checksum.
  const std::vector<std::u16string> expected = everything(book_->text());
  const std::shared_ptr<const TPlainText> plain = open(*book_);
  ASSERT_TRUE(plain);
  const auto withCopy = TSorvaneDB::Create(dir_ / "book.vdb");
  withCopy->text().setplaintext(plain);
  EXPECT_EQ(everything(withCopy->text()), expected);
  EXPECT_TRUE(plain->damaged());
  EXPECT_FALSE(plain->block(1));
  EXPECT_FALSE(std::filesystem::exists(copy()));

  std::filesystem::remove(copy());
  EXPECT_FALSE(open(*book_));
  std::filesystem::create_directory(copy());
  EXPECT_FALSE(open(*book_));
}

// Another edition put in place of the book with its size, header and modification time: two characters of
// a line swapped in text blocks stored as they are, so that every length stays. Its copy is not the old one.
TEST_F(PlainTextTest, IsNeverUsedForAnotherEditionOfTheSameSizeHeaderAndTime) {
  std::vector<std::u16string> lines = sampleLines(5, 60);
  lines[30] = u"始甲乙終";
  write(dir_ / "book.vdb", lines, false);
  const auto first = TSorvaneDB::Create(dir_ / "book.vdb");
  ASSERT_TRUE(WritePlainText(*first, copy()));
  ASSERT_TRUE(open(*first));
  const auto modified = std::filesystem::last_write_time(dir_ / "book.vdb");
  lines[30] = u"始乙甲終";
  write(dir_ / "edition.vdb", lines, false);
  std::filesystem::rename(dir_ / "edition.vdb", dir_ / "book.vdb");
  std::filesystem::last_write_time(dir_ / "book.vdb", modified);

  const auto edition = TSorvaneDB::Create(dir_ / "book.vdb");
  ASSERT_EQ(edition->filesize(), first->filesize());
  ASSERT_EQ(edition->filemodified(), first->filemodified());
  ASSERT_TRUE(std::equal(edition->header().begin(), edition->header().end(), first->header().begin()));
  EXPECT_FALSE(open(*edition));
  EXPECT_FALSE(TPlainText::Open(copy(), *edition, TSealCheck::kAtOnce));
  EXPECT_EQ(edition->text().getline(30, 0), lines[30]);
}

TEST_F(PlainTextTest, AStoppedWriteLeavesNothing) {
  std::filesystem::remove(copy());
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(WritePlainText(*book_, copy(), stop.get_token()));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"book.vdb"});
}

// A book opened through the pool has its plain copy made in the background, after its pair index, into the
// cache folder, where a search's own opening of the book finds it. The copies count within the cache folder's
// bounds as the pair indexes do, those used longest ago going first.
TEST(PlainTextCache, IsMadeForAPooledBookAndKeptWithinTheFoldersBounds) {
  test::TempFolder dir;
  bookwriter::BookWriter w;
  addText(w, bookwriter::layoutText(sampleLines(6, 40), 128), true);
  w.writeTo(dir / "book.vdb");
  const test::ScopedEnvironment cache("XDG_CACHE_HOME", dir / "cache");
  createdatabasepool({.programFolder = {}, .pairIndexes = true});
  const TSorvaneDB* pooled = OpenDatabase(dir / "book.vdb");
  waitforpairindexes();
  const std::filesystem::path copy = PlainTextFile(pooled->filename());
  EXPECT_TRUE(std::filesystem::exists(copy));
  EXPECT_FALSE(pooled->text().plaintext());  // the window's book reads its blocks as before
  const auto own = TSorvaneDB::Create(dir / "book.vdb");
  EXPECT_TRUE(AttachPlainText(*own));
  EXPECT_TRUE(own->text().plaintext());
  freedatabasepool();

  const auto now = std::filesystem::file_time_type::clock::now();
  const std::filesystem::path folder = copy.parent_path();
  const std::pair<const char*, int> files[] = {{"a.text", 30}, {"b.pairs", 20}, {"c.text", 10}};
  for (const auto& [name, hoursAgo] : files) {
    test::writeBytes(folder / name, std::vector<std::uint8_t>(100));
    std::filesystem::last_write_time(folder / name, now - std::chrono::hours(hoursAgo));
  }
  PrunePairIndexes(copy, std::filesystem::file_size(copy) +
                             std::filesystem::file_size(PairIndexFile(dir / "book.vdb")) + 250);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.text"));
  EXPECT_TRUE(std::filesystem::exists(folder / "b.pairs"));
  EXPECT_TRUE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace sorvane

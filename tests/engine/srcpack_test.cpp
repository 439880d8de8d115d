#include "engine/srcpack.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/codeconv.h"
#include "engine/errors.h"
#include "engine/tokenize.h"
#include "engine/vdb.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textwriter.h"

namespace sorvane {
namespace {

using bookwriter::TextLayout;

// Random lines of every kind of token: CJK, plane-2 pairs, Latin words, numbers, entities, quotes,
// structural, inline and "_" tags, blank runs inside lines.
std::vector<std::u16string> randomLines(std::mt19937& rng, int count) {
  static const std::vector<std::u16string> pieces = {
      u"國",   u"書",    u"經", u"之",        u"。",   u"，",    u"\U00020000", u"abc",   u"Word2",
      u"3.14", u"&amp;", u"\"", u"<PN id=7>", u"<HL>", u"</HL>", u"<_x>",       u"</_x>", u"<TREE t=\"卷\">",
      u"  ",   u"\t",    u"ཀཁ", u"é"};
  std::vector<std::u16string> lines;
  for (int i = 0; i < count; ++i) {
    std::u16string line;
    const int n = 1 + int(rng() % 30);
    for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
    while (!line.empty() && line.back() <= u' ')
      line.pop_back();  // a line ending in blanks merges with the next
    lines.push_back(line.empty() ? u"空" : line);
  }
  return lines;
}

bool isWord(const bookwriter::WrittenToken& token) {
  return token.text[0] > u' ' && token.text[0] != u'<';
}

class TextStore : public ::testing::TestWithParam<bool> {
 protected:
  void open(const std::vector<std::u16string>& lines, std::uint32_t blockSize) {
    layout_ = bookwriter::layoutText(lines, blockSize);
    bookwriter::BookWriter w;
    addText(w, layout_, GetParam());
    w.writeTo(dir_ / "book.vdb");
    db_ = TSorvaneDB::Create(dir_ / "book.vdb");
  }
  // A voff's text begins at the first token of that voff: 0-cost tags before the token share it.
  static std::u16string_view withoutLeadingFreeTags(std::u16string_view text) {
    while (!text.empty() && text[0] == u'<' && sorvane::tokencost(text) == 0)
      text.remove_prefix(text.find(u'>') + 1);
    return text;
  }

  test::TempFolder dir_;
  TextLayout layout_;
  std::unique_ptr<TSorvaneDB> db_;
};

TEST_P(TextStore, RoundTripOfLinesAndPositions) {
  std::mt19937 rng(5);
  const std::vector<std::u16string> lines = randomLines(rng, 400);
  open(lines, 256);
  TSrcUnpacker& text = db_->text();
  ASSERT_GT(text.blockcount(), 64);
  ASSERT_EQ(db_->linecount(), lines.size());
  EXPECT_EQ(text.linecount(), std::int32_t(lines.size()));

  for (std::int32_t i = 0; i < std::int32_t(lines.size()); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(text.getline(i, 0), lines[std::size_t(i)]);
    const std::int32_t start = std::int32_t(layout_.lineVirtual[std::size_t(i)]);
    ASSERT_EQ(text.linevoff(i), start);
    ASSERT_EQ(text.linebyvoff(start + 1), i);
    if (i > 0) {
      ASSERT_EQ(text.linebyvoff(start), i - 1);
    }
  }
  EXPECT_EQ(text.linebyvoff(0), 0);

  for (const auto& token : layout_.tokens) {
    if (!isWord(token)) continue;  // blanks and markup are not posted
    SCOPED_TRACE(testing::Message() << "voff " << token.voff);
    const std::u16string got = text.getvofftext(token.voff, 1, 0);
    ASSERT_TRUE(withoutLeadingFreeTags(got).starts_with(token.text))
        << ::testing::PrintToString(got) << " / " << ::testing::PrintToString(token.text);
  }
}

TEST_P(TextStore, RangesAcrossBlocksAreJoinedWithoutLossOrDuplication) {
  std::mt19937 rng(9);
  open(randomLines(rng, 120), 128);
  TSrcUnpacker& text = db_->text();
  const auto& tokens = layout_.tokens;
  for (int round = 0; round < 400; ++round) {
    std::size_t a = rng() % tokens.size(), b = rng() % tokens.size();
    if (a > b) std::swap(a, b);
    // Ranges from a word to a word, so that neither end lies in a blank run or a tag.
    while (a < tokens.size() && !isWord(tokens[a])) ++a;
    while (b < tokens.size() && !isWord(tokens[b])) ++b;
    if (a >= b || b >= tokens.size() || tokens[b].voff <= tokens[a].voff) continue;
    SCOPED_TRACE(testing::Message() << tokens[a].voff << ".." << tokens[b].voff);
    // A range ends where the first token of its end voff begins: before the 0-cost tags that share it.
    std::size_t e = a;
    while (tokens[e].voff < tokens[b].voff) ++e;
    const std::u16string expected =
        layout_.text.substr(tokens[a].offset, tokens[e].offset - tokens[a].offset);
    const std::u16string got = text.getvofftext(tokens[a].voff, tokens[b].voff - tokens[a].voff, 0);
    ASSERT_EQ(withoutLeadingFreeTags(got), withoutLeadingFreeTags(expected));
  }
  // Physical ranges across block boundaries.
  EXPECT_EQ(text.gettext(0, std::int64_t(text.blockcount()) * 128, 0), layout_.text);
}

TEST_P(TextStore, EdgesOfTheText) {
  open({u"國體", u"\r\nstarts with a line break", u"<PN id=1>後"}, 64);
  TSrcUnpacker& text = db_->text();
  EXPECT_EQ(text.getline(1, 0), u"\r\nstarts with a line break");
  EXPECT_EQ(text.getline(0, codeconv::kToSimplified), u"国体");
  EXPECT_EQ(text.getline(2, codeconv::kToSimplified), u"<PN id=1>后");
  EXPECT_EQ(text.getline(3, 0), u"");
  EXPECT_EQ(text.getline(-1, 0), u"");
  // The book's very first token.
  EXPECT_EQ(text.getvofftext(1, 1, 0), u"國");
  // A range ends after the blanks that follow its last token.
  EXPECT_EQ(text.getvofftext(1, 2, 0), u"國體\r\n\r\n");
  EXPECT_EQ(text.getvofftext(0, 5, 0), u"");
  EXPECT_EQ(text.getvofftext(3, 0, 0), u"");
  // A range running past the end gives the rest of the text.
  EXPECT_EQ(text.getvofftext(layout_.totalVoff - 1, 1000, 0), u"<PN id=1>後");
  // A physical end exactly on the boundary after the last block.
  EXPECT_EQ(text.gettext(0, std::int64_t(text.blockcount()) * 64, 0), layout_.text);
  EXPECT_EQ(text.getblock(text.blockcount()), u"");
  EXPECT_EQ(text.getblock(-1), u"");
}

TEST_P(TextStore, AVoffSharedAcrossALineBreakIsPlacedAtItsFirstToken) {
  // Voffs: 甲 1, 乙 2, 丙 3, <HL> and 丁 4, </HL> and the line break 5, 戊 6. The line walk from line 1
  // would place voff 5 after the break, past the closing tag that has it too.
  open({u"甲乙丙<HL>丁</HL>", u"戊"}, 4096);
  EXPECT_EQ(db_->text().getvofftext(4, 1, 0), u"<HL>丁");
  EXPECT_EQ(db_->text().getvofftext(5, 1, 0), u"</HL>\r\n");
  EXPECT_EQ(db_->text().getvofftext(6, 1, 0), u"戊");
}

TEST_P(TextStore, TheTextOfARangeDoesNotDependOnTheBlocks) {
  std::mt19937 rng(13);
  const std::vector<std::u16string> lines = randomLines(rng, 60);
  open(lines, 1 << 16);
  ASSERT_EQ(db_->text().blockcount(), 1);
  std::vector<std::u16string> whole;
  const std::int32_t total = layout_.totalVoff;
  for (std::int32_t start = 1; start < total; ++start)
    whole.push_back(db_->text().getvofftext(start, 1 + start % 7, 0));
  const std::unique_ptr<TSorvaneDB> single = std::move(db_);
  for (std::uint32_t blockSize : {64u, 72u, 100u}) {
    open(lines, blockSize);
    for (std::int32_t start = 1; start < total; ++start) {
      SCOPED_TRACE(testing::Message() << "block size " << blockSize << ", voff " << start);
      ASSERT_EQ(db_->text().getvofftext(start, 1 + start % 7, 0), whole[std::size_t(start - 1)]);
    }
  }
}

TEST_P(TextStore, LongRangesAreNotCutByTheirTokenCount) {
  std::u16string markup;
  for (int i = 0; i < 100; ++i) markup += u"<HL>abcdefghij</HL>";
  open({u"始" + markup + u"終"}, 4096);
  EXPECT_EQ(db_->text().getvofftext(1, 102, 0), u"始" + markup + u"終");
}

TEST_P(TextStore, TheSixtyFifthBlockReplacesTheLeastRecentlyUsed) {
  std::mt19937 rng(3);
  open(randomLines(rng, 200), 128);
  TSrcUnpacker& text = db_->text();
  ASSERT_GT(text.blockcount(), 66);
  for (std::int32_t b = 0; b < 64; ++b) text.getblock(b);
  EXPECT_EQ(text.decompressions(), 64);
  text.getblock(0);  // block 0 is now the most recently used; block 1 the least
  EXPECT_EQ(text.decompressions(), 64);
  text.getblock(64);  // replaces block 1
  EXPECT_EQ(text.decompressions(), 65);
  text.getblock(0);
  text.getblock(2);
  EXPECT_EQ(text.decompressions(), 65);
  text.getblock(1);
  EXPECT_EQ(text.decompressions(), 66);
}

// A line read in place is the line getline gives, also where it runs over blocks; a reader of the store reads
// every line and range as the store does, through a cache and cursors of its own.
TEST_P(TextStore, LinesInPlaceAndReadersOfTheirOwnGiveTheSameText) {
  std::mt19937 rng(21);
  open(randomLines(rng, 150), 128);
  TSrcUnpacker& text = db_->text();
  const std::unique_ptr<TSrcUnpacker> reader = text.reader();
  std::u16string joined;
  for (std::int32_t line = -1; line <= text.linecount(); ++line) {
    SCOPED_TRACE(line);
    const std::u16string expected = text.getline(line, 0);
    ASSERT_EQ(text.linetext(line, joined), expected);
    ASSERT_EQ(reader->getline(line, 0), expected);
  }
  for (std::int32_t start = 1; start < layout_.totalVoff; start += 3) {
    SCOPED_TRACE(start);
    ASSERT_EQ(reader->getvofftext(start, 1 + start % 5, 0), text.getvofftext(start, 1 + start % 5, 0));
  }
  EXPECT_GT(reader->decompressions(), 0);
  EXPECT_EQ(reader->readblock(1), text.getblock(1));
}

INSTANTIATE_TEST_SUITE_P(CompressedAndRaw, TextStore, ::testing::Bool());

TEST(TextStoreDamage, ABadBlockIsAnErrorAndTheBookStaysUsable) {
  test::TempFolder dir;
  const TextLayout layout = bookwriter::layoutText({u"第一", u"第二行", u"第三行文字"}, 8);
  bookwriter::BookWriter w;
  addText(w, layout, true);
  bookwriter::ByteVec bytes = w.build();
  // Break the bzip2 stream of the second block: find its magic "BZh" and damage the bytes after it.
  std::size_t found = 0, count = 0;
  for (std::size_t i = 0; i + 3 < bytes.size(); ++i)
    if (bytes[i] == 'B' && bytes[i + 1] == 'Z' && bytes[i + 2] == 'h' && ++count == 2) found = i;
  ASSERT_GT(found, 0u);
  for (std::size_t i = found + 10; i < found + 20; ++i) bytes[i] ^= 0xFF;
  test::writeBytes(dir / "bad.vdb", bytes);
  auto db = TSorvaneDB::Create(dir / "bad.vdb");
  EXPECT_THROW(db->text().getblock(1), EEngineError);
  EXPECT_EQ(db->text().getblock(0), u"第一\r\n");
  EXPECT_THROW(db->text().getblock(1), EEngineError);

  // A raw block longer than the block size, and a stream that inflates past it.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    bookwriter::BookWriter big;
    addText(big, layout, compressed);
    big.header.blockSize = 4;
    big.writeTo(dir / "big.vdb");
    EXPECT_THROW(TSorvaneDB::Create(dir / "big.vdb")->text().getblock(0), EEngineError);
  }

  // A run of empty blocks after the text, which no sound book has, is not read at every look-up.
  bookwriter::TextLayout emptied = bookwriter::layoutText({u"書經"}, 64);
  emptied.blocks.resize(300);
  bookwriter::BookWriter runs;
  addText(runs, emptied, false);
  runs.writeTo(dir / "runs.vdb");
  auto withRuns = TSorvaneDB::Create(dir / "runs.vdb");
  EXPECT_EQ(withRuns->text().getvofftext(1, 50, 0), u"書經");
  EXPECT_EQ(withRuns->text().getvofftext(2, 50, 0), u"經");
  EXPECT_LE(withRuns->text().decompressions(), 2);

  // A book without position tables does not open.
  bookwriter::BookWriter none;
  none.writeTo(dir / "none.vdb");
  EXPECT_THROW(TSorvaneDB::Create(dir / "none.vdb"), EEngineError);
}

}  // namespace
}  // namespace sorvane

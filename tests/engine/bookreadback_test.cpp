// Books read back token by token against the token-scan oracle of their writer (tests/support/readback.h):
// one small book for each way a book's text can be written that the format allows, in both readings of the
// table of block starts.

#include <bzlib.h>
#include <gtest/gtest.h>

#include <random>

#include "engine/textcodec.h"
#include "engine/vdb.h"
#include "tests/support/bookmaker.h"
#include "tests/support/readback.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using bookwriter::BlockStarts;
using bookwriter::TextLayout;

struct Written {
  BlockStarts blockStarts;
  bool compressed;
};

// Lines of every kind of token in a fixed random order, a third of them empty or blank, many ending in
// blanks.
std::vector<std::u16string> mixedLines(int count) {
  // Elements are whole and never nested in one of the same name: the end lists of a tag must ascend.
  static const std::vector<std::u16string> pieces = {
      u"國",          u"書",          u"。",          u"\U00020000", u"abc", u"3.14", u"&amp;", u"<PN id=7/>",
      u"<HL>甲</HL>", u"<_x>乙</_x>", u"<卷>丙</卷>", u"<頁/>",      u" ",   u"\t ",  u"ཀཁ",    u"é"};
  std::mt19937 rng(21);
  std::vector<std::u16string> lines;
  for (int i = 0; i < count; ++i) {
    std::u16string line;
    const int n = rng() % 3 == 0 ? 0 : int(rng() % 12);
    for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
    if (rng() % 5 == 0) line += u"  ";
    lines.push_back(line);
  }
  return lines;
}

class ReadBack : public ::testing::TestWithParam<Written> {
 protected:
  // The book of the lines in small blocks, so that blocks begin far from line starts and occurrences cross
  // them; its "tables" and "source" sections written as the parameter says.
  std::unique_ptr<TSorvaneDB> open(const std::vector<std::u16string>& lines, std::uint32_t blockSize) {
    layout_ = bookwriter::layoutText(lines, blockSize);
    bookwriter::BookWriter writer = bookwriter::makeBook(layout_, {});
    addText(writer, layout_, GetParam().compressed, GetParam().blockStarts);
    writer.writeTo(dir_ / "book.vdb");
    return TSorvaneDB::Create(dir_ / "book.vdb");
  }

  test::TempFolder dir_;
  TextLayout layout_;
};

TEST_P(ReadBack, EveryLineTokenPostingAndTagMatchesTheOracle) {
  std::u16string longLine;
  for (int i = 0; i < 12; ++i)
    longLine += u"<PN id=p" + utf8ToUtf16(std::to_string(i)) +
                u"/>床前明月光，Spring view 3.14&amp;<HL>疑是</HL>地上霜。";
  struct Case {
    const char* shows;
    std::vector<std::u16string> lines;
    std::uint32_t blockSize;
  } cases[] = {
      {"blocks that begin far from a line start", {u"<書 t=\"詩\">", longLine, longLine + u"</書>", u""}, 64},
      {"blocks of one token", {u"甲乙丙丁戊己庚辛", u"壬癸", u""}, 4},
      {"two 0-cost tags of one name at one voff",
       {u"x <PN id=\"a\"/><PN id=\"b\"/>y", u"<HL n=1><HL n=2>甲</HL></HL>乙<PN id=c/><PN id=d/><PN id=e/>丙",
        u""},
       64},
      {"runs of empty lines",
       {u"", u"", u"甲", u"", u"", u"", u"乙丙 丁", u"", u"", u"", u"", u"<HL>戊</HL>", u"", u"", u""},
       64},
      {"blank lines and lines that end in blanks",
       {u"甲 ", u"  ", u"\t", u"乙  丙 ", u" 丁 <PN id=p1/>  ", u"  <HL>戊</HL>\t", u" "},
       64},
      {"a run of blank lines longer than a block",
       {u"甲",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"",
        u"                                              ",
        u"乙",
        u""},
       32},
      {"random lines, a third of them empty or blank", mixedLines(300), 64},
      {"empty elements",
       {u"<TREE t=\"卷\"/><PN id=p1/>甲乙", u"<頁 id=2/>丙<PN id=p3/>", u"<PN id=p4/>丁", u"<PN id=p5/>"},
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    const auto book = open(c.lines, c.blockSize);
    const bookwriter::ReadBack result = bookwriter::readBack(*book, layout_);
    EXPECT_TRUE(result.ok()) << result.faults << " faults of " << result.checks << ", first:\n"
                             << ::testing::PrintToString(result.faultText);
    EXPECT_GT(result.checks, layout_.tokens.size());
  }
}

INSTANTIATE_TEST_SUITE_P(BothTables, ReadBack,
                         ::testing::Values(Written{BlockStarts::kFirstVoffPlusOne, true},
                                           Written{BlockStarts::kFirstVoffPlusOne, false},
                                           Written{BlockStarts::kFirstVoff, true},
                                           Written{BlockStarts::kFirstVoff, false}),
                         [](const auto& info) {
                           return std::string(info.param.blockStarts == BlockStarts::kFirstVoff
                                                  ? "FirstVoff"
                                                  : "FirstVoffPlusOne") +
                                  (info.param.compressed ? "Compressed" : "Raw");
                         });

// The bytes of every block as the book stores them, decompressed.
std::vector<bookwriter::ByteVec> storedBlocks(const TSorvaneDB& book) {
  const TROMBlocks source(book.rootdirectory().getitembyname(u"source"));
  std::vector<bookwriter::ByteVec> blocks;
  for (std::int32_t b = 0; b < source.count(); ++b) {
    const Bytes item = source.getitem(b);
    bookwriter::ByteVec bytes(item.begin(), item.end());
    if (book.compressed()) {
      std::vector<char> in(item.begin(), item.end()), out(book.textblocksize());
      unsigned int size = unsigned(out.size());
      EXPECT_EQ(BZ2_bzBuffToBuffDecompress(out.data(), &size, in.data(), unsigned(in.size()), 0, 0), BZ_OK);
      bytes.assign(out.begin(), out.begin() + size);
    }
    blocks.push_back(std::move(bytes));
  }
  return blocks;
}

// A reader that takes the format literally finds a physical offset in the plain concatenation of the blocks:
// every block but the last fills the block size.
TEST(ReadBackLiterally, PhysicalOffsetsIndexTheConcatenatedBlocks) {
  test::TempFolder dir;
  const std::vector<std::u16string> lines = {u"床前明月光，", u"疑是地上霜。<PN id=p1/>", u"",
                                             u"舉頭望明月，低頭思故鄉。", u""};
  const TextLayout layout = bookwriter::layoutText(lines, 32);
  for (bool compressed : {true, false}) {
    SCOPED_TRACE(compressed);
    bookwriter::BookWriter writer;
    addText(writer, layout, compressed);
    writer.writeTo(dir / "book.vdb");
    const auto book = TSorvaneDB::Create(dir / "book.vdb");
    const std::vector<bookwriter::ByteVec> blocks = storedBlocks(*book);
    ASSERT_GE(blocks.size(), 3u);
    bookwriter::ByteVec whole;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      if (b + 1 < blocks.size()) {
        EXPECT_EQ(blocks[b].size(), 32u) << "block " << b;
      }
      whole.insert(whole.end(), blocks[b].begin(), blocks[b].end());
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      SCOPED_TRACE(k);
      std::u16string text;  // the units of the line's physical range, without the padding
      for (std::uint32_t at = layout.linePhysical[k]; at < layout.linePhysical[k + 1]; at += 2)
        if (const char16_t c = char16_t(whole.at(at) | whole.at(at + 1) << 8); c != 0) text += c;
      EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8((k > 0 ? u"\r\n" : u"") + lines[k]));
    }
  }
}

}  // namespace
}  // namespace sorvane

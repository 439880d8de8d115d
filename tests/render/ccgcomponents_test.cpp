// The glyph library's component table: which characters it answers as composites of which parts, read from
// the table beside the library, and the splits the glyph composer makes from them.

#include <gtest/gtest.h>

#include <filesystem>

#include "ccg/components.h"
#include "render/ccgdll.h"
#include "render/charkey.h"
#include "render/frmglyph.h"
#include "tests/support/fifoguard.h"
#include "tests/support/gvxwriter.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

using ccg::TComponentData;
using Keys = std::vector<std::int32_t>;

constexpr std::uint32_t k(char32_t cp) {
  return std::uint32_t(charKey(cp));
}

Keys partsOf(const TComponentData& table, char32_t cp) {
  const auto parts = table.parts(charKey(cp));
  return Keys(parts.begin(), parts.end());
}

TEST(GlyphLibraryComponents, ATableGivesEachCompositeItsParts) {
  std::vector<std::uint32_t> many(300, k(U'口'));
  const TComponentData table(gvxwriter::tableImage({
      gvxwriter::composite(k(U'杏'), {k(U'木'), k(U'口')}),
      {k(U'木'), gvxwriter::basicRecord(1)},
      gvxwriter::composite(k(U'林'), {k(U'木'), 0, k(U'口')}),  // the parts end at key 0
      gvxwriter::composite(k(U'𠀋'), {k(U'一'), 0x02000000}),   // a later part may look basic
      {k(U'丁'), gvxwriter::basicRecord(1)},                    // held twice: the first entry counts
      gvxwriter::composite(k(U'丁'), {k(U'一'), k(U'亅')}),
      gvxwriter::composite(k(U'品'), many),
  }));
  const struct {
    const char* name;
    char32_t cp;
    Keys parts;
  } cases[] = {
      {"composite", U'杏', {charKey(U'木'), charKey(U'口')}},
      {"basic", U'木', {}},
      {"up to key 0", U'林', {charKey(U'木')}},
      {"plane-2 part after the first", U'𠀋', {charKey(U'一'), 0x02000000}},
      {"first of two entries", U'丁', {}},
      {"not in the table", U'中', {}},
      {"at most 255 parts", U'品', Keys(TComponentData::kMaxParts, charKey(U'口'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(partsOf(table, c.cp), c.parts);
    EXPECT_EQ(table.composite(charKey(c.cp)), !c.parts.empty());
  }
  // The composites in key order.
  Keys walked;
  for (std::int32_t key = table.nextComposite(0); key != 0; key = table.nextComposite(key))
    walked.push_back(key);
  EXPECT_EQ(walked, (Keys{charKey(U'品'), charKey(U'杏'), charKey(U'林'), charKey(U'𠀋')}));
}

TEST(GlyphLibraryComponents, ADamagedTableGivesOnlyWhatLiesInIt) {
  const std::vector<gvxwriter::Entry> entries = {
      gvxwriter::composite(k(U'杏'), {k(U'木'), k(U'口')}),
      gvxwriter::composite(k(U'林'), {k(U'木'), k(U'木')}),
  };
  const gvxwriter::ByteVec whole = gvxwriter::tableImage(entries);
  auto setU32 = [](gvxwriter::ByteVec& image, std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) image[at + std::size_t(b)] = std::uint8_t(v >> (8 * b));
  };
  const struct {
    const char* name;
    std::function<void(gvxwriter::ByteVec&)> damage;
    bool apricot, grove;  // 杏 and 林 keep their parts
  } cases[] = {
      {"whole", [](auto&) {}, true, true},
      {"count past the file", [&](auto& image) { setU32(image, gvxwriter::kCountOffset, 0x7FFFFFFF); }, false,
       false},
      {"records cut off", [](auto& image) { image.resize(image.size() - 8); }, true, false},
      {"range past the file", [&](auto& image) { setU32(image, gvxwriter::entryOffset(3) + 4, 0xFFFFFFF0); },
       true, false},
      {"reversed range", [&](auto& image) { setU32(image, gvxwriter::entryOffset(3) + 4, 4); }, true, false},
      {"header only", [](auto& image) { image.resize(264); }, false, false},
      {"shorter than a header", [](auto& image) { image.resize(100); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gvxwriter::ByteVec image = whole;
    c.damage(image);
    const TComponentData table(image);
    EXPECT_EQ(table.composite(charKey(U'杏')), c.apricot);
    EXPECT_EQ(table.composite(charKey(U'林')), c.grove);
  }
}

TEST(GlyphLibraryComponents, OnlyARegularFileIsRead) {
  test::TempFolder folder;
  gvxwriter::writeTable(folder / "single.gvx", {gvxwriter::composite(k(U'杏'), {k(U'木'), k(U'口')})});
  EXPECT_FALSE(TComponentData((folder / "single.gvx").string()).empty());
  EXPECT_TRUE(TComponentData((folder / "missing.gvx").string()).empty());
  EXPECT_TRUE(TComponentData(folder.path().string()).empty());
  test::makeFifo(folder / "fifo.gvx");
  test::FifoGuard guard({folder / "fifo.gvx"});
  EXPECT_TRUE(TComponentData((folder / "fifo.gvx").string()).empty());
  EXPECT_FALSE(guard.hadToRelease());
}

// A copy of the reader's glyph library in a folder of its own, with or without a component table beside it.
class LibraryBesideATable : public ::testing::Test {
 protected:
  void open(bool withTable) {
    std::filesystem::copy_file(std::filesystem::path(SORVANE_PROGRAM_DIR) / TCcgDll::kLibraryName,
                               folder_ / TCcgDll::kLibraryName);
    if (withTable)
      gvxwriter::writeTable(folder_ / "single.gvx", {gvxwriter::composite(k(U'杏'), {k(U'木'), k(U'口')}),
                                                     gvxwriter::composite(k(U'林'), {k(U'木'), k(U'木')})});
    ASSERT_TRUE(glyphs_.open(folder_.path()));
  }
  std::u16string split(std::u16string text) { return splitComponent({text, text.size()}, glyphs_).text; }

  test::TempFolder folder_;
  TCcgDll glyphs_;
};

TEST_F(LibraryBesideATable, AnswersCompositesFromTheTable) {
  open(true);
  EXPECT_FALSE(glyphs_.isbasic(0, charKey(U'杏')));
  EXPECT_EQ(glyphs_.entries().iscomp(0, charKey(U'杏')), 1);
  EXPECT_EQ(glyphs_.GetRawGlyphData(0, charKey(U'杏')), "00672800000000000053E30000000000");
  // A character the table gives no parts is basic, drawn from its own points.
  EXPECT_TRUE(glyphs_.isbasic(0, charKey(U'木')));
  EXPECT_TRUE(glyphs_.GetRawGlyphData(0, charKey(U'木')).starts_with("$"));
  EXPECT_EQ(glyphs_.entries().iscomp(0, charKey(U'木')), 0);
  EXPECT_EQ(glyphs_.entries().iscomp(1, charKey(U'杏')), 0);  // only font 0 exists
  EXPECT_EQ(glyphs_.entries().getfirstcomp(0), charKey(U'杏'));
  EXPECT_EQ(glyphs_.entries().getnextcomp(0, charKey(U'杏')), charKey(U'林'));
  EXPECT_EQ(glyphs_.entries().getnextcomp(0, charKey(U'林')), 0);
  const std::int32_t basic = glyphs_.entries().getnextbasic(0, charKey(U'杏') - 1);
  EXPECT_NE(basic, charKey(U'杏'));
  EXPECT_NE(basic, 0);

  // "<->" splits as the finder lists the parts; a basic character is only taken out.
  EXPECT_EQ(split(u"⿰口杏"), u"⿰口木口");
  EXPECT_EQ(split(u"林"), u"木木");
  EXPECT_EQ(split(u"口木"), u"口");
  // A composite is still drawn, and composed from its parts' bounds.
  EXPECT_FALSE(glyphs_.GetGlyphOutline(u"杏").empty());
  EXPECT_FALSE(glyphs_.GetGlyphOutline(u"⿱杏木").empty());
}

TEST_F(LibraryBesideATable, WithoutATableEveryCharacterIsBasic) {
  open(false);
  EXPECT_TRUE(glyphs_.isbasic(0, charKey(U'杏')));
  EXPECT_EQ(glyphs_.entries().getfirstcomp(0), 0);
  EXPECT_EQ(split(u"⿰口杏"), u"⿰口");
}

}  // namespace
}  // namespace sorvane

// The reader's own glyph library, loaded from the program folder as the reader loads it. It draws from the
// CJK fonts that the set-up installs; when they are missing these tests fail.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/textcodec.h"
#include "render/ccgdll.h"
#include "render/charkey.h"
#include "render/componenttable.h"
#include "render/frmglyph.h"
#include "render/gparser.h"
#include "tests/support/samples.h"

namespace sorvane {
namespace {

TGlyphBox boundsOf(const TGlyphOutline& outline, std::size_t first, std::size_t last) {
  TGlyphBox b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (std::size_t c = first; c < last; ++c)
    for (const TGlyphPoint& p : outline[c])
      b = {std::min(b.x1, p.x), std::min(b.y1, p.y), std::max(b.x2, p.x), std::max(b.y2, p.y)};
  return b;
}

class GlyphLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(glyphs.open(SORVANE_PROGRAM_DIR)); }
  TCcgDll glyphs;
};

TEST_F(GlyphLibraryTest, DrawsCharactersInsideTheEmSquare) {
  const struct {
    const char* name;
    std::u16string_view text;
  } cases[] = {
      {"common character", u"中"}, {"Extension A", u"\u3400"}, {"Extension B", u"\xD840\xDC00"},  // U+20000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TGlyphOutline outline = glyphs.GetGlyphOutline(c.text);
    ASSERT_FALSE(outline.empty());
    for (const TGlyphContour& contour : outline) {
      EXPECT_GE(contour.size(), 2u);
      for (const TGlyphPoint& p : contour) {
        EXPECT_TRUE(p.x >= 0 && p.x < 256 && p.y >= 0 && p.y < 256) << p.x << "," << p.y;
      }
    }
    // A character fills a good part of the square, not a corner of it.
    const TGlyphBox b = boundsOf(outline, 0, outline.size());
    EXPECT_GT(b.x2 - b.x1, 64);
    EXPECT_GT(b.y2 - b.y1, 64);
  }
}

TEST_F(GlyphLibraryTest, RawDataBoundsMatchTheOutline) {
  // 一 has no parts in any component table: it is basic, drawn from its own points.
  const std::int32_t key = charKey(U'一');
  EXPECT_TRUE(glyphs.isbasic(0, key));
  const std::string raw = glyphs.GetRawGlyphData(0, key);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ(raw[0], '$');
  EXPECT_EQ((raw.size() - 1) % 8, 0u);

  TGlyphBox box;
  Tglyphparser(glyphs).ComponentBox(0, key, box);
  const TGlyphOutline outline = glyphs.GetGlyphOutline(u"一");
  EXPECT_EQ(box, boundsOf(outline, 0, outline.size()));
}

// With the component table of the program folder, "<->" splits a character into the parts the character
// finder lists for it.
TEST_F(GlyphLibraryTest, SplitsAsTheFinderListsTheParts) {
  const std::filesystem::path file = std::filesystem::path(SORVANE_PROGRAM_DIR) / TComponentTable::kFileName;
  SORVANE_NEEDS_SAMPLE(file);
  const TComponentTable table(file);
  for (std::u16string character : {u"杏", u"林", u"河", u"中", u"一"}) {
    SCOPED_TRACE(utf16ToUtf8(character));
    std::u16string listed = character;
    table.componentstr(charKey(character[0]), listed);
    const bool hasParts = listed != character;
    EXPECT_EQ(glyphs.isbasic(0, charKey(character[0])), !hasParts);
    EXPECT_EQ(splitComponent({character, 1}, glyphs).text, hasParts ? listed : u"");
  }
  std::u16string apricot;
  table.componentstr(charKey(U'杏'), apricot);
  EXPECT_EQ(apricot, u"木口");
}

TEST_F(GlyphLibraryTest, ComposesEachComponentIntoItsBox) {
  const std::u16string_view text = u"⿰木羊";
  const std::vector<std::uint8_t> records = Tglyphparser(glyphs).Parse(0, text, TCcgDll::kCompositionArea);
  ASSERT_EQ(records.size(), 2u * 8 + 4);
  const std::size_t left = glyphs.GetGlyphOutline(u"木").size(), right = glyphs.GetGlyphOutline(u"羊").size();
  const TGlyphOutline composed = glyphs.GetGlyphOutline(text);
  ASSERT_EQ(composed.size(), left + right);

  const std::pair<std::size_t, std::size_t> parts[] = {{0, left}, {left, left + right}};
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::uint8_t* r = &records[k * 8];
    const TGlyphBox box{r[4], r[5], r[4] + r[6], r[5] + r[7]};
    const TGlyphBox drawn = boundsOf(composed, parts[k].first, parts[k].second);
    // The component's points fill its box, give or take the rounding of one unit.
    EXPECT_NEAR(drawn.x1, box.x1, 1);
    EXPECT_NEAR(drawn.y1, box.y1, 1);
    EXPECT_NEAR(drawn.x2, box.x2, 1);
    EXPECT_NEAR(drawn.y2, box.y2, 1);
  }
  // Side by side: the left component ends before the right one begins.
  EXPECT_LT(boundsOf(composed, 0, left).x2, boundsOf(composed, left, left + right).x1);
}

TEST_F(GlyphLibraryTest, NamesItsFontAndRefusesOtherFonts) {
  EXPECT_NE(glyphs.entries().getfontname(0, 0), nullptr);
  EXPECT_EQ(glyphs.entries().getglyph(1, charKey(U'中'), 256, 0, 0), nullptr);
  EXPECT_NE(glyphs.entries().geterrorcode(), 0);
}

}  // namespace
}  // namespace sorvane

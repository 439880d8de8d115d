#include "render/gparser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/charkey.h"

namespace sorvane {
namespace {

// Components with made-up raw data; counts the look-ups.
class TFakeGlyphs : public TGlyphSource {
 public:
  // A basic component whose points are (x, y) pairs.
  void basic(char32_t cp, const std::vector<std::pair<int, int>>& points) {
    std::string raw = "$";
    char group[9];
    for (auto [x, y] : points) {
      std::snprintf(group, sizeof group, "0000%02X%02X", unsigned(x), unsigned(y));
      raw += group;
    }
    set(charKey(cp), raw, true);
  }
  // A composite component made of parts.
  void composite(std::int32_t code, const std::vector<std::int32_t>& parts) {
    std::string raw;
    char group[17];
    for (std::int32_t part : parts) {
      std::snprintf(group, sizeof group, "%08X00000000", unsigned(part));
      raw += group;
    }
    set(code, raw, false);
  }
  void set(std::int32_t code, std::string raw, bool isBasic) {
    components_[code] = {std::move(raw), isBasic};
  }

  std::string GetRawGlyphData(std::int32_t, std::int32_t code) const override {
    ++lookups;
    auto it = components_.find(code);
    return it == components_.end() ? std::string() : it->second.first;
  }
  bool isbasic(std::int32_t, std::int32_t code) const override {
    auto it = components_.find(code);
    return it != components_.end() && it->second.second;
  }

  mutable int lookups = 0;

 private:
  std::map<std::int32_t, std::pair<std::string, bool>> components_;
};

// Records as text: "key x,y,w,h" for each, then "end" for the 4 zero bytes.
std::string describe(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char buf[64];
  std::size_t p = 0;
  for (; bytes.size() - p >= 8; p += 8) {
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X %d,%d,%d,%d; ", bytes[p], bytes[p + 1], bytes[p + 2],
                  bytes[p + 3], bytes[p + 4], bytes[p + 5], bytes[p + 6], bytes[p + 7]);
    text += buf;
  }
  if (bytes.size() - p == 4 && bytes[p] == 0 && bytes[p + 1] == 0 && bytes[p + 2] == 0 && bytes[p + 3] == 0)
    return text + "end";
  return text + "unterminated";
}

// A and B span (16, 32)..(240, 224) with two points (weight 16); H has a third point (weight 24).
class GlyphParserTest : public ::testing::Test {
 protected:
  GlyphParserTest() {
    glyphs.basic(U'木', {{0x10, 0x20}, {0xF0, 0xE0}});
    glyphs.basic(U'羊', {{0x10, 0x20}, {0xF0, 0xE0}});
    glyphs.basic(U'口', {{0x10, 0x20}, {0xF0, 0xE0}});
    glyphs.basic(U'重', {{0x10, 0x20}, {0xF0, 0xE0}, {0x80, 0x80}});
    glyphs.basic(U'囗', {{0x00, 0x00}, {0xFF, 0xFF}});
    glyphs.basic(U'門', {{0x00, 0x00}, {0xFF, 0xFF}});
    glyphs.basic(U'𠀀', {{0x00, 0x00}, {0xFF, 0xFF}});
  }

  std::string parse(std::u16string_view text, std::size_t limit = 1023) {
    return describe(Tglyphparser(glyphs).Parse(0, text, limit));
  }

  TFakeGlyphs glyphs;
};

TEST_F(GlyphParserTest, LaysOutTheThreeOperatorsByHand) {
  const struct {
    std::u16string_view text;
    std::string records;
  } cases[] = {
      // Equal slots of 124: the left shrinks by 6 to end at 120, the right starts 5 (5 % of 118) later.
      {u"⿰木羊", "00672800 2,33,118,189; 007F8A00 125,33,124,189; end"},
      // The heavier left operand gets 128 of 248 and the lighter one 120.
      {u"⿰重羊", "0091CD00 2,33,122,189; 007F8A00 130,33,120,189; end"},
      // Slots of 125.5 round to 126; both ends pulled up by 5 %, the lower one ending at 234, above 253.
      // Across, 15.5 rounds to 16 and 232.5 to 232.
      {u"⿱木羊", "00672800 18,2,216,119; 007F8A00 18,121,216,113; end"},
      // The enclosure fills the surround root box; the inner part fills (30, 20)..(230, 210) mapped into it.
      {u"⿴囗木", "0056D700 10,10,235,235; 00672800 38,28,183,175; end"},
      {u"⿴門木", "00958000 10,10,235,235; 00672800 74,113,101,99; end"},
      // An enclosure that is not in the table surrounds like 囗.
      {u"⿴羊木", "007F8A00 10,10,235,235; 00672800 38,28,183,175; end"},
      // The operator operand is laid out in the right slot, which its lower weight share makes wider.
      {u"⿰木⿱羊口", "00672800 2,33,112,189; 007F8A00 127,2,115,119; 0053E300 127,121,115,113; end"},
      // An operator without a layout leaves every component at its own bounds.
      {u"⿲木羊口", "00672800 16,32,224,192; 007F8A00 16,32,224,192; 0053E300 16,32,224,192; end"},
      {u"", "end"},
      {u"⿰⿱abc", "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(parse(c.text), c.records);
  }
}

TEST_F(GlyphParserTest, ReadsComponentsOutOfTheText) {
  const struct {
    const char* name;
    std::u16string_view text;
    std::string records;
  } cases[] = {
      // A plane-2 component is one component keyed by its code point.
      {"joined pair", u"⿲木𠀀", "00672800 16,32,224,192; 02000000 0,0,255,255; end"},
      // A lone surrogate is a component of its own; the glyph library knows nothing of it.
      {"lone surrogate", u"⿲\xD840木", "00D84000 0,0,0,0; 00672800 16,32,224,192; end"},
      // "-" takes itself and the unit after it out, also at the very end.
      {"minus", u"⿲木-羊口-", "00672800 16,32,224,192; 0053E300 16,32,224,192; end"},
      {"units below U+3400", u"⿲a木\u2FFC!", "00672800 16,32,224,192; end"},
      // An operator of Unicode 15.1 takes two operands and has no layout: ⿰ gives it a right slot of no
      // width (the heavier side gets 7 units), in which 羊 and 口 keep their own bounds.
      {"U+31EF", u"⿰木\u31EF羊口",
       "00672800 2,33,229,189; 007F8A00 16,32,224,192; 0053E300 16,32,224,192; end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text), c.records);
  }
}

TEST_F(GlyphParserTest, MissingOperandsLeaveTheOthersInPlace) {
  const struct {
    std::u16string_view text;
    std::string records;
  } cases[] = {
      // The lone operand takes the whole width, and more: its record is clamped to the cell.
      {u"⿰木", "00672800 2,33,255,189; end"},       {u"⿱木", "00672800 18,2,216,255; end"},
      {u"⿴囗", "0056D700 10,10,235,235; end"},      {u"⿴⿰木", "00672800 10,39,243,177; end"},
      {u"⿰⿰⿰⿱木", "00672800 19,2,238,255; end"}, {u"⿰⿰⿰", "end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    EXPECT_EQ(parse(c.text), c.records);
  }
}

TEST_F(GlyphParserTest, WritesOnlyTheRecordsThatFit) {
  const std::u16string many(130, u'木');
  const auto full = Tglyphparser(glyphs).Parse(0, many, 1023);
  EXPECT_EQ(full.size(), 127u * 8 + 4);
  EXPECT_EQ(describe(full).substr(describe(full).size() - 3), "end");
  // The glyph library reads no more than 127 records, however large the area.
  EXPECT_EQ(Tglyphparser(glyphs).Parse(0, many, 4096).size(), 127u * 8 + 4);
  EXPECT_EQ(parse(u"⿲木羊口", 20), "00672800 16,32,224,192; 007F8A00 16,32,224,192; end");
  EXPECT_EQ(parse(u"⿲木羊口", 4), "end");
  EXPECT_TRUE(Tglyphparser(glyphs).Parse(0, u"⿲木羊口", 3).empty());
}

TEST_F(GlyphParserTest, TablesStopAtTheirCapacity) {
  glyphs.lookups = 0;
  Tglyphparser(glyphs).Parse(0, std::u16string(300, u'木'), 1023);
  EXPECT_EQ(glyphs.lookups, int(Tglyphparser::kMaxComponents));

  // A prefix list full of operators has no room for the component after them.
  EXPECT_EQ(parse(std::u16string(300, u'⿰') + u"木"), "end");
}

TEST_F(GlyphParserTest, ComponentBoxBoundsThePoints) {
  glyphs.set(charKey(U'a'), "$", true);
  glyphs.set(charKey(U'b'), "", true);
  glyphs.set(charKey(U'c'), "$0000GG20000010400000F0E0", true);  // the first group is not hexadecimal
  glyphs.basic(U'd', {{0x40, 0x50}, {0x60, 0x70}});
  glyphs.composite(charKey(U'e'), {charKey(U'木'), charKey(U'd')});
  const struct {
    const char* name;
    char32_t cp;
    TGlyphBox start;
    TGlyphBox box;
    std::int32_t weight;
  } cases[] = {
      {"basic", U'木', {5, 5, 5, 5}, {16, 32, 240, 224}, 16},
      {"no points", U'a', {5, 5, 5, 5}, {0, 0, 0, 0}, 0},
      {"no raw data", U'b', {5, 5, 5, 5}, {0, 0, 0, 0}, 0},
      {"bad group", U'c', {}, {16, 64, 240, 224}, 24},
      // A composite unites its parts with the box it was given; its weight is that of its last part.
      {"composite from zero", U'e', {}, {0, 0, 240, 224}, 16},
      {"composite from a box", U'e', {100, 100, 100, 100}, {16, 32, 240, 224}, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGlyphBox box = c.start;
    EXPECT_EQ(Tglyphparser(glyphs).ComponentBox(0, charKey(c.cp), box), c.weight);
    EXPECT_EQ(box, c.box);
  }
}

TEST_F(GlyphParserTest, CompositesThatContainThemselvesEnd) {
  const std::int32_t loop = charKey(U'一'), fan = charKey(U'二');
  glyphs.composite(loop, {loop});
  glyphs.composite(fan, {fan, fan, charKey(U'木')});
  for (std::int32_t code : {loop, fan}) {
    SCOPED_TRACE(code);
    glyphs.lookups = 0;
    TGlyphBox box;
    Tglyphparser(glyphs).ComponentBox(0, code, box);
    EXPECT_LE(glyphs.lookups, Tglyphparser::kMaxComponentVisits);
  }
  EXPECT_EQ(Tglyphparser(glyphs).Parse(0, u"⿰一二", 1023).size(), 2u * 8 + 4);
}

}  // namespace
}  // namespace sorvane

/*
 * Checks FoldTable, which maps each UTF-16 unit to a base letter or to itself, along with
 * folddiacritics and IsLetter. Every folded unit lies below 0x2000, and its base maps to itself,
 * so one lookup is always final.
 */
#include "engine/diacritic.h"

#include <gtest/gtest.h>

#include "engine/tokenize.h"

namespace sorvane {
namespace {

TEST(Diacritic, FoldTableHasTheListedShape) {
  int folded = 0;
  for (std::size_t c = 0; c < FoldTable.size(); ++c) {
    const char16_t base = FoldTable[c];
    // Units that map to themselves are not counted; 0x00C6 maps to itself while 0x01E2 maps to it.
    if (base == c) continue;
    SCOPED_TRACE(c);
    ++folded;
    ASSERT_LT(base, 0x2000);
    EXPECT_EQ(FoldTable[base], base) << "a base letter is itself folded";
  }
  // Exactly 903 units fold, so any added or dropped row shows up here.
  EXPECT_EQ(folded, 903);
}

TEST(Diacritic, FoldTableSamples) {
  struct Case {
    char16_t from, to;
  };
  const Case cases[] = {
      {0x00C0, u'A'},   {0x00C5, u'A'},   {0x00C6, 0x00C6}, {0x00E5, u'a'},   {0x00D8, u'O'},
      {0x00F8, u'o'},   {0x00FF, u'y'},   {0x01C5, 0x01C5}, {0x01E2, 0x00C6}, {0x0253, u'b'},
      {0x02A0, u'q'},   {0x0386, 0x0391}, {0x0390, 0x03B9}, {0x03B1, 0x03B1}, {0x04B2, 0x0425},
      {0x04B3, 0x0425}, {0x04CC, 0x04BC}, {0x1E9B, 0x017F}, {0x1E96, u'h'},   {0x1FFC, 0x03A9},
      {0x1FFD, 0x1FFD}, {u'A', u'A'},     {u'a', u'a'},     {0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.from));
    EXPECT_EQ(FoldTable[c.from], c.to);
  }
}

TEST(Diacritic, FoldDiacritics) {
  struct Case {
    std::u16string_view text, expected;
  };
  const Case cases[] = {
      {u"Ångström", u"angstrom"},
      {u"ÆSOP", u"Æsop"},
      {u"Ελλάδα", u"Ελλαδα"},
      {u"中文Café", u"中文Café"},
      {u"Café中文", u"cafe中文"},
      {u"ǅ", u"ǅ"},
      {u"", u""},
      {u"ΆΣΟΠ", u"ΑΣΟΠ"},
      {u"Ѐж", u"Еж"},
      {u"x\u2000É", u"x\u2000e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(folddiacritics(c.text), c.expected);
  }
}

TEST(Diacritic, LettersAreAsciiOrFolded) {
  // IsLetter holds for ASCII letters and for units that the table folds to another unit.
  EXPECT_TRUE(IsLetter(u'a'));
  EXPECT_TRUE(IsLetter(u'Z'));
  EXPECT_TRUE(IsLetter(0x00E9));   // é
  EXPECT_TRUE(IsLetter(0x03AC));   // ά
  // A unit that is only a fold target, such as α or Æ, is not counted as a letter.
  EXPECT_FALSE(IsLetter(0x03B1));  // α: only a target
  EXPECT_FALSE(IsLetter(0x00C6));  // Æ: only a target
  EXPECT_FALSE(IsLetter(u'1'));
  EXPECT_FALSE(IsLetter(0x4E2D));
  EXPECT_FALSE(IsLetter(0xFF21));
}

}  // namespace
}  // namespace sorvane

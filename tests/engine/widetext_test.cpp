/*
 * Tests the UTF-16 text helpers: replacing, finding, trimming, hex digit values, lower-casing by
 * simple case mapping, character class tests and writing and reading back integers. Most tests
 * walk a table of cases, with SCOPED_TRACE naming the one that failed.
 */
#include "engine/widetext.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sorvane {
namespace {

TEST(WideText, ReplaceAllDoesNotRescanReplacements) {
  struct Case {
    std::u16string_view find, replacement, text, expected;
  };
  // Replacements are not scanned again, so "aaaa" with "aa" to "a" gives "aa", not "a". An empty
  // find, or one longer than the text, leaves the text as it is.
  const Case cases[] = {
      {u"aa", u"a", u"aaaa", u"aa"},        {u"a", u"aa", u"aa", u"aaaa"}, {u"", u"x", u"abc", u"abc"},
      {u"&lac;", u"", u"x&lac;y", u"xy"},   {u"b", u"", u"abcb", u"ac"},   {u"xyz", u"q", u"xy", u"xy"},
      {u"\\", u"\\\\", u"a\\b", u"a\\\\b"},
  };
  for (const Case& c : cases) {
    // Each UTF-16 unit is narrowed to a char, which keeps the ASCII case texts readable in the
    // trace.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(widereplaceall(c.find, c.replacement, c.text), c.expected);
  }
}

TEST(WideText, PositionsAreOneBasedAndZeroWhenAbsent) {
  // Positions count from 1: starting at 3 in "abcb" skips the 'b' at 2 and finds the one at 4. A
  // start of 0 or past the length gives 0, the same as no match.
  EXPECT_EQ(wideposfrom(u"b", u"abcb", 3), 4);
  EXPECT_EQ(wideposfrom(u"b", u"abcb", 1), 2);
  EXPECT_EQ(wideposfrom(u"b", u"abcb", 5), 0);
  EXPECT_EQ(wideposfrom(u"b", u"abcb", 0), 0);
  EXPECT_EQ(wideposfrom(u"", u"abc", 1), 0);
  EXPECT_EQ(wideposfrom(u"cbx", u"abcb", 1), 0);  // a match may not run past the end
  EXPECT_EQ(widecharposfrom(u'b', u"abcb", 3), 4);
  EXPECT_EQ(widecharposfrom(u'b', u"abcb", 4), 4);
  EXPECT_EQ(widecharposfrom(u'b', u"abcb", 5), 0);
  EXPECT_EQ(widecharposfrom(u'b', u"abcb", -1), 0);
  EXPECT_EQ(widecharposfrom(u'z', u"abcb", 1), 0);
  // The first text must be a prefix of the second, and an empty first text never matches.
  EXPECT_TRUE(widematchat(u"bc", u"bcd"));
  EXPECT_FALSE(widematchat(u"bcd", u"bc"));
  EXPECT_FALSE(widematchat(u"", u"bc"));
}

TEST(WideText, TrimDropsSpacesAndControls) {
  EXPECT_EQ(widetrim(u"\u3000a\u00A0"), u"a");
  EXPECT_EQ(widetrim(u"\t\u0085\u0001"), u"");
  EXPECT_EQ(widetrim(u""), u"");
  EXPECT_EQ(widetrim(u" a b "), u"a b");
  EXPECT_EQ(widetrim(u"\u007Fa\u009F"), u"a");  // controls go even when the test does not name them
  // With a custom test, stars are trimmed and the control \x01 still goes. The space inside stays,
  // since it is neither.
  auto isStar = [](char16_t c) { return c == u'*'; };
  EXPECT_EQ(widetrim(u"**a *\x01", isStar), u"a ");
}

// Only U+0000..U+0020 go: the wider white space and controls of widetrim stay.
TEST(WideText, TrimBlanksDropsUnitsUpToTheBlankOnly) {
  const struct {
    std::u16string_view text, expected;
  } cases[] = {
      {u"\x01 a b\t\r\n", u"a b"},
      {u"   ", u""},
      {u"", u""},
      {u"\u3000a\u00A0", u"\u3000a\u00A0"},
      {u"\u007Fa\u0085", u"\u007Fa\u0085"},
      {u"!a!", u"!a!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(widetrimblanks(c.text), c.expected);
  }
  const std::u16string_view line = u" x ";
  // The result points into the input, one unit in, so it shares the caller's storage.
  EXPECT_EQ(widetrimblanks(line).data(), line.data() + 1);  // a view, nothing copied
}

TEST(WideText, HexDigitValueOfEitherCaseAndMinusOneForAnyOtherUnit) {
  constexpr std::u16string_view lower = u"0123456789abcdef", upper = u"0123456789ABCDEF";
  // A uint32_t counter lets the loop end after 0xFFFF. A char16_t counter would wrap back to 0 and
  // never stop.
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t c = char16_t(unit);
    // npos is the largest size_t, so min picks whichever case found the unit. The digits 0 to 9
    // sit at the same index in both strings.
    const std::size_t at = std::min(lower.find(c), upper.find(c));
    ASSERT_EQ(hexDigitValue(c), at == std::u16string_view::npos ? -1 : int(at)) << unit;
  }
}

// Ids are looked up in lower case when not found as written: each code point by its simple mapping, so the
// text keeps its length in code points, letters above U+FFFF included.
TEST(WideText, LowerCaseMapsEachCodePointBySimpleCaseMapping) {
  const struct {
    const char* name;
    std::u16string_view text, expected;
  } cases[] = {
      {"ascii id", u"V01P0012A", u"v01p0012a"},
      {"empty", u"", u""},
      {"latin-1", u"\u00C0\u00C9\u00DE\u00DF", u"\u00E0\u00E9\u00FE\u00DF"},
      {"dotted capital I, simple", u"\u0130", u"i"},
      {"sigma without context", u"\u0391\u03A3", u"\u03B1\u03C3"},
      {"cyrillic", u"\u0416\u0401", u"\u0436\u0451"},
      {"chinese stays", u"\u9801\u5377A", u"\u9801\u5377a"},
      {"full-width", u"\uFF21\uFF3A", u"\uFF41\uFF5A"},
      {"roman numeral", u"\u2160", u"\u2170"},
      {"above U+FFFF", u"x\U00010400\U0001E900", u"x\U00010428\U0001E922"},
      {"lone surrogates stay",
       u"\xD801"
       u"A\xDC00",
       u"\xD801"
       u"a\xDC00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widelowercase(c.text), c.expected);
  }
}

TEST(WideText, ClassTests) {
  // A range-for over a literal array includes its closing NUL, which the next line skips.
  for (char16_t c : u"\t\n\r\u000B\u000C \u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u3000") {
    if (c == 0) continue;
    SCOPED_TRACE(int(c));
    EXPECT_TRUE(iswidespace(c));
  }
  for (char16_t c : u"\u0008\u000E\u001F!\u00A1\u200B\u2027\u202A\u3001") {
    if (c == 0) continue;
    SCOPED_TRACE(int(c));
    EXPECT_FALSE(iswidespace(c));
  }
  EXPECT_TRUE(iswidecontrol(0x0000));
  EXPECT_TRUE(iswidecontrol(0x001F));
  EXPECT_TRUE(iswidecontrol(0x007F));
  EXPECT_TRUE(iswidecontrol(0x009F));
  EXPECT_FALSE(iswidecontrol(0x0020));
  EXPECT_FALSE(iswidecontrol(0x00A0));
}

TEST(WideText, ReplaceCharStopsAtTheFirstNul) {
  EXPECT_EQ(widereplacechar(u"a/b/c", u'/', u'\\'), u"a\\b\\c");
  // The view holds five units with a NUL at index 2. Only "a/" before it is handled, giving "a-".
  EXPECT_EQ(widereplacechar(std::u16string_view(u"a/\0b/", 5), u'/', u'-'), u"a-");
}

TEST(WideText, NumbersWrittenReadBackAsTheSameValue) {
  // -2147483647 - 1 spells INT32_MIN, because the literal 2147483648 does not fit an int.
  for (std::int32_t v : {0, 7, -1, 10, -2147483647 - 1, 2147483647}) {
    SCOPED_TRACE(v);
    std::int32_t read = 12345;
    ASSERT_TRUE(TryStrToInt(IntToStr(v), read));
    EXPECT_EQ(read, v);
    read = 12345;
    // The "$" prefix marks hex. -1 is written as FFFFFFFF and must read back as -1, so hex text
    // wraps into the signed 32-bit range.
    ASSERT_TRUE(TryStrToInt(u"$" + IntToHex(std::uint32_t(v), 8), read));
    EXPECT_EQ(read, v);
  }
  // IntToStr takes values beyond 32 bits.
  EXPECT_EQ(IntToStr(-9000000000), u"-9000000000");
}

TEST(WideText, HexIsUpperCasePaddedToTheLeastWidth) {
  const struct {
    std::uint32_t value;
    int minDigits;
    std::u16string_view text;
  } cases[] = {
      {0xABCu, 6, u"000ABC"},        {0xFF00FFu, 6, u"FF00FF"}, {0x1234567u, 6, u"1234567"},
      {0xFFFFFFFFu, 8, u"FFFFFFFF"}, {0, 8, u"00000000"},       {0xAu, 0, u"A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(IntToHex(c.value, c.minDigits), c.text);
  }
}

}  // namespace
}  // namespace sorvane

#include "engine/widetext.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(WideText, ReplaceAllDoesNotRescanReplacements) {
  struct Case {
    std::u16string_view find, replacement, text, expected;
  };
  const Case cases[] = {
      {u"aa", u"a", u"aaaa", u"aa"},        {u"a", u"aa", u"aa", u"aaaa"}, {u"", u"x", u"abc", u"abc"},
      {u"&lac;", u"", u"x&lac;y", u"xy"},   {u"b", u"", u"abcb", u"ac"},   {u"xyz", u"q", u"xy", u"xy"},
      {u"\\", u"\\\\", u"a\\b", u"a\\\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(widereplaceall(c.find, c.replacement, c.text), c.expected);
  }
}

TEST(WideText, PositionsAreOneBasedAndZeroWhenAbsent) {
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
  auto isStar = [](char16_t c) { return c == u'*'; };
  EXPECT_EQ(widetrim(u"**a *\x01", isStar), u"a ");
}

TEST(WideText, ClassTests) {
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
  EXPECT_EQ(widereplacechar(std::u16string_view(u"a/\0b/", 5), u'/', u'-'), u"a-");
}

TEST(WideText, NumbersWrittenReadBackAsTheSameValue) {
  for (std::int32_t v : {0, 7, -1, 10, -2147483647 - 1, 2147483647}) {
    SCOPED_TRACE(v);
    std::int32_t read = 12345;
    ASSERT_TRUE(TryStrToInt(IntToStr(v), read));
    EXPECT_EQ(read, v);
    read = 12345;
    ASSERT_TRUE(TryStrToInt(u"$" + IntToHex(std::uint32_t(v), 8), read));
    EXPECT_EQ(read, v);
  }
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

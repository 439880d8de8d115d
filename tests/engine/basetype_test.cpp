/*
 * Checks the engine's small text helpers through tables of cases. They cover tag names translated
 * between their English and Chinese spellings, attribute lookup in a TTag, tag stripping, the
 * first item of a comma list, URL recognition, URL encoding and a few string routines. A last test
 * routes ReportMessage through the report hook. Each table loop passes narrow() of its input to
 * SCOPED_TRACE, so a failing case names the input that broke.
 */
#include "engine/basetype.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane {
namespace {

// gtest prints a std::u16string as readable text but has no printer for the view, so the view is
// copied into a string first.
std::string narrow(std::u16string_view s) {
  return testing::PrintToString(std::u16string(s));
}

// Only a whole name translates, with at most one leading slash, so "wikilink", " HL" and "//HL"
// come back unchanged. A name already in the target spelling is returned as it is, in both
// directions.
TEST(BaseType, TagNamesTranslateWholeAndExact) {
  struct Case {
    std::u16string_view name, english, chinese;
  };
  const Case cases[] = {
      {u"", u"", u""},
      {u"/", u"/", u"/"},
      {u"頁元", u"PU", u"頁元"},
      {u"頁", u"PN", u"頁"},
      {u"/樹", u"/TREE", u"/樹"},
      {u"LINK", u"LINK", u"聯"},
      {u"/WIKILINK", u"/WIKILINK", u"/維"},
      {u"wikilink", u"wikilink", u"wikilink"},
      {u"圖文字", u"IMAGETXT", u"圖文字"},
      {u"IMAGETXT", u"IMAGETXT", u"圖文字"},
      {u" HL", u" HL", u" HL"},
      {u"//HL", u"//HL", u"//HL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    EXPECT_EQ(TagNameToEnglish(c.name), c.english);
    EXPECT_EQ(TagNameToChinese(c.name), c.chinese);
  }
}

// Only the first count slots are searched, and a later match overrides an earlier one, so "id"
// yields "3". Slot 3 is outside the count of 3 and is not seen until the count is raised.
TEST(BaseType, GetAttributeIsCaseSensitiveAndTakesTheLastMatch) {
  TTag tag;
  tag.count = 3;
  tag.attributes[0] = {u"id", u"1", 0};
  tag.attributes[1] = {u"n", u"2", 0};
  tag.attributes[2] = {u"id", u"3", 0};
  tag.attributes[3] = {u"x", u"unused slot", 0};
  EXPECT_EQ(GetAttribute(tag, u"id"), u"3");
  EXPECT_EQ(GetAttribute(tag, u"ID"), u"");
  EXPECT_EQ(GetAttribute(tag, u"x"), u"");
  tag.count = 99;  // a damaged count reads no further than the slots
  EXPECT_EQ(GetAttribute(tag, u"x"), u"unused slot");
}

// Text from each "<" up to the next ">" is dropped. An unclosed "<" drops the rest of the text,
// and a ">" with no "<" before it stays.
TEST(BaseType, StripTags) {
  struct Case {
    std::u16string_view text, expected;
  };
  const Case cases[] = {
      {u"a<b>c", u"ac"}, {u"a>b", u"a>b"}, {u"a<b", u"a"}, {u"<a><b>", u""}, {u"", u""}, {u"x<a>y<b", u"xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(StripTags(c.text), c.expected);
  }
}

// The item ends at the first comma, and only one trailing period is removed ("a..,b" gives "a.").
// Leading blanks are skipped, and a quoted item keeps its comma while losing the quotes and the
// period inside them.
TEST(BaseType, FirstCommaItem) {
  struct Case {
    std::u16string_view text, expected;
  };
  const Case cases[] = {
      {u"PN,BK", u"PN"}, {u"TREE.", u"TREE"},         {u"a..,b", u"a."},
      {u"", u""},        {u"  \"x, y.\",z", u"x, y"}, {u",a", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(firstcommaitem(c.text), c.expected);
  }
}

TEST(BaseType, IsURL) {
  struct Case {
    std::u16string_view text;
    bool expected;
  };
  const Case cases[] = {
      {u"www.a", true},
      {u"WWW.a", true},
      {u"www.", false},  // too short
      {u"news:", false},
      {u"news:a", false},  // exactly 6 characters
      {u"news:ab", true},
      {u"mailto:a@b.c", true},
      {u"mailto:ab.c", false},  // no "@"
      {u"mailto:a@bc", false},  // no "."
      {u"ftp://a.b", true},
      {u"http://a.b/c", true},
      {u"http://localhost", false},
      {u"https://a.b", false},
      {u"www.a..b", false},
      {u"www.a b", false},
      {u"www.a.", false},
      {u"www.\u00E9t\u00E9", false},
      {u"a.b.c.d", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    EXPECT_EQ(IsURL(c.text), c.expected);
  }
}

// The flag picks "+" or "%20" for a blank. Letters, digits, "-", "." and "_" pass through, while
// "/" and "~" are escaped. The text is converted to UTF-8 before escaping: a surrogate pair gives
// four bytes, and a lone high surrogate gives the three bytes of U+FFFD.
TEST(BaseType, UrlEncodeEncodesUtf8) {
  EXPECT_EQ(UrlEncode(u"a b~", true), "a+b%7E");
  EXPECT_EQ(UrlEncode(u"a b~", false), "a%20b%7E");
  EXPECT_EQ(UrlEncode(u"", true), "");
  EXPECT_EQ(UrlEncode(u"Az09-._/", false), "Az09-._%2F");
  EXPECT_EQ(UrlEncode(u"\u00E9\u4E2D", false), "%C3%A9%E4%B8%AD");
  EXPECT_EQ(UrlEncode(u"\U00020000", false), "%F0%A0%80%80");
  // The two literals are joined so the hex escape cannot take in the "a", and the explicit length
  // 2 keeps the terminator out of the view.
  EXPECT_EQ(UrlEncode(std::u16string_view(u"\xD800"
                                          u"a",
                                          2),
                      false),
            "%EF%BF%BDa");
}

// upcasefirst raises only a lowercase ASCII first letter, so "á" and "1" are left as they are.
TEST(BaseType, SmallRoutines) {
  struct Case {
    std::u16string text, expected;
  };
  const std::vector<Case> cases = {{u"apple", u"Apple"}, {u"\u00E1pple", u"\u00E1pple"},
                                   {u"1a", u"1a"},       {u"", u""},
                                   {u"z", u"Z"},         {u"Apple", u"Apple"}};
  for (Case c : cases) {
    SCOPED_TRACE(narrow(c.text));
    upcasefirst(c.text);
    EXPECT_EQ(c.text, c.expected);
  }
  EXPECT_EQ(slashtobackslash(u"a/b/c"), u"a\\b\\c");
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
}

// With no hook set, a message is discarded. Resetting the hook to nullptr before the check also
// keeps later tests from writing into the captured local vector after it is gone.
TEST(BaseType, ReportMessageGoesToTheHookWhenOneIsSet) {
  ReportMessage(u"dropped");
  std::vector<std::u16string> seen;
  SetReportHook([&seen](const std::u16string& text) { seen.push_back(text); });
  ReportMessage(u"kept");
  SetReportHook(nullptr);
  ReportMessage(u"dropped again");
  EXPECT_EQ(seen, std::vector<std::u16string>{u"kept"});
}

}  // namespace
}  // namespace sorvane

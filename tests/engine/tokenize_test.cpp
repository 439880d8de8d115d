/*
 * Tests the engine's tokenizer, tag parser and character tests. Table-driven cases check how
 * TTokenizer splits text into tokens and fields, what each token costs, and where AdvanceTokens
 * stops for a budget. A token's position (voff) is the running sum of the costs before it, so one
 * wrong boundary or cost shifts every later position. ParseTag, ParseAttribute, splitattrpath,
 * BalanceTags and the wildcard helpers get cases of their own, with a fixture that captures the
 * messages sent to the report hook. A ReferenceScanner restates the token rules one unit at a
 * time, and a seeded random test compares it with TTokenizer on tokens, starts, costs and walk
 * positions.
 */
#include "engine/tokenize.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sorvane {
namespace {

// Copies the view into a std::u16string so PrintToString can print it; the result labels each case
// in SCOPED_TRACE.
std::string show(std::u16string_view s) {
  return testing::PrintToString(std::u16string(s));
}

// Calls NextToken until eof; an empty text gives an empty list because eof already holds before
// the first call.
std::vector<std::u16string> tokensOf(std::u16string_view text) {
  TTokenizer t(text);
  std::vector<std::u16string> tokens;
  while (!t.eof()) tokens.emplace_back(t.NextToken());
  return tokens;
}

// An empty field ends the loop, so a text of blanks only gives no fields.
std::vector<std::u16string> fieldsOf(std::u16string_view text) {
  TTokenizer t(text);
  std::vector<std::u16string> fields;
  for (std::u16string_view f = t.NextField(); !f.empty(); f = t.NextField()) fields.emplace_back(f);
  return fields;
}

using Tokens = std::vector<std::u16string>;

TEST(Tokenizer, SplitsTokens) {
  struct Case {
    std::u16string_view text;
    Tokens expected;
  };
  // A digit run takes dots but not a leading '-'. An accented Latin or Greek letter joins a word,
  // while plain Greek letters each stand alone. A plane-2 pair is one token, but a plane-1 pair
  // splits into its two units. A description character such as U+2FF2 is read as taking two
  // components.
  const Case cases[] = {
      {u"ab12 cd", {u"ab12", u" ", u"cd"}},
      {u"12ab", {u"12", u"ab"}},
      {u"3.14.", {u"3.14."}},
      {u"-5", {u"-", u"5"}},
      {u"1.2.3x", {u"1.2.3", u"x"}},
      {u"caf\u00E9", {u"caf\u00E9"}},
      {u"\u00E9t\u00E9", {u"\u00E9t\u00E9"}},
      // λόγος: only ό is a letter; unaccented Greek letters stand alone and end the run.
      {u"\u03BB\u03CC\u03B3\u03BF\u03C2", {u"\u03BB", u"\u03CC", u"\u03B3", u"\u03BF", u"\u03C2"}},
      {u"\u0F40\u0F41\u0F0B\u0F42", {u"\u0F40\u0F41", u"\u0F0B", u"\u0F42"}},
      {u"\u0F40\u0F0D\u0F41", {u"\u0F40", u"\u0F0D", u"\u0F41"}},  // a shad is a blank run
      {u"5\u0F40\u0F41-\u0F40", {u"5\u0F40\u0F41", u"-\u0F40"}},   // digits and punctuation take Tibetan
      {u"a\u0F40", {u"a", u"\u0F40"}},                             // a word does not
      {u"\u4E2D\u6587", {u"\u4E2D", u"\u6587"}},
      {u"\U00020000\U00010000", {u"\U00020000", u"\xD800", u"\xDC00"}},
      {u"\u2FF0\u6728\u76EE", {u"\u2FF0\u6728\u76EE"}},
      {u"\u2FF1\u2FF0\u6728\u6728\u76EE", {u"\u2FF1\u2FF0\u6728\u6728\u76EE"}},
      {u"\u2FF2\u6728\u6728\u6728", {u"\u2FF2\u6728\u6728", u"\u6728"}},
      // A plane-2 component counts as two: the sequence ends inside the pair.
      {u"\u2FF0\u6728\U00020000", {u"\u2FF0\u6728\xD840", u"\xDC00"}},
      {u"\u2FF0\u6728", {u"\u2FF0\u6728"}},  // cut off by the end
      {u"\"abc\"", {u"\"", u"abc", u"\""}},
      {u"'a'", {u"'", u"a", u"'"}},
      {u"&lac;x", {u"&lac;", u"x"}},
      {u"a & b", {u"a", u" ", u"&", u" ", u"b"}},
      {u"&a b;c", {u"&a b;", u"c"}},
      {u"<b>x", {u"<b>", u"x"}},
      {u"<b x", {u"<", u"b", u" ", u"x"}},
      {u"<a \"b>\" c>", {u"<a \"b>", u"\"", u" ", u"c", u">"}},
      {u"<<a>", {u"<<a>"}},
      {u"<\n>", {u"<\n>"}},
      {u" \t\r\n a", {u" \t\r\n ", u"a"}},
      {u"x,y.", {u"x", u",", u"y", u"."}},
      {u"\u1FFE\u1FFF\u2000", {u"\u1FFE", u"\u1FFF", u"\u2000"}},
      {u"\xFF01\u3001", {u"\xFF01", u"\u3001"}},
      {u"\xDC00\xD800\xD83F\xDC00", {u"\xDC00", u"\xD800", u"\xD83F", u"\xDC00"}},
      {u"\U00020000", {u"\U00020000"}},
      {std::u16string_view(u"ab\0cd", 5), {u"ab"}},  // the text ends at its first U+0000
      {u"", {}},
  };
  // Each case runs on a fresh tokenizer, and the trace names the input so a failure shows which
  // text split wrongly.
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(tokensOf(c.text), c.expected);
  }
}

// The lead cannot pair with a trail that is absent, so it stands alone. Once at the end, NextToken
// returns empty and the position stays at the text's size.
TEST(Tokenizer, PlaneTwoLeadAsTheLastUnitIsATokenOfItsOwn) {
  const std::u16string text = u"a\xD840";
  TTokenizer t(text);
  EXPECT_EQ(t.NextToken(), u"a");
  EXPECT_EQ(t.NextToken(), u"\xD840");
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.position(), text.size());
  EXPECT_EQ(t.NextToken(), u"");
  EXPECT_EQ(t.position(), text.size());
}

// Structural tags cost 4. Inline tags and '_' tags cost 0. Anything else costs 1, including a
// whole blank run.
TEST(Tokenizer, CostsAndPositionsOfASampleLine) {
  struct Token {
    std::u16string_view text;
    std::int32_t cost;
    std::int32_t voff;  // position of the token: the costs of all tokens before it
  };
  // clang-format off
  const Token line[] = {
      {u"<p>",                    4,  0},  // structural tag
      {u"\u4E2D",                 1,  4},  // 中
      {u"\u6587",                 1,  5},  // 文
      {u"  ",                     1,  6},  // a blank run counts once
      {u"<HL>",                   0,  7},  // inline tag
      {u"caf\u00E912",            1,  7},  // a word with an accented letter and digits
      {u"</HL>",                  0,  8},
      {u"<BOLD x=\"1\">",         0,  8},  // inline tag with an attribute
      {u"&lac;",                  1,  8},  // entity
      {u"\"",                     1,  9},  // quotes stand alone
      {u"x",                      1, 10},
      {u"\"",                     1, 11},
      {u"<_x>",                   0, 12},  // private tag
      {u"3.14.",                  1, 12},  // number with dots
      {u"</_x>",                  0, 13},
      {u"<a_b>",                  0, 13},  // "_" as third unit
      {u"<TREE t='1 2'>",         4, 13},
      {u"\u2FF0\u6728\u76EE",     1, 17},  // ⿰木目
      {u"\U00020000",             1, 18},  // plane 2: one token
      {u"\xD83D",                 1, 19},  // plane 1: two tokens
      {u"\xDE00",                 1, 20},
      {u"\u2FF0\u6728\xD840",     1, 21},  // ⿰木 and the lead of a plane-2 pair
      {u"\xDC00",                 1, 22},
      {u"\t",                     1, 23},
      {u"\u0F40\u0F41",           1, 24},  // Tibetan syllable
      {u"\u0F0B",                 1, 25},  // tsheg: a blank run
      {u"\u0F42",                 1, 26},
      {u"<pb/>",                  4, 27},
      {u"-",                      1, 31},
      {u"5",                      1, 32},
      {u"&",                      1, 33},  // no ";" follows
      {u"<",                      4, 34},  // no ">" follows
      {u"x",                      1, 38},
      {u" ",                      1, 39},
      {u"<",                      0, 40},  // unclosed, but the text after it names an inline tag
      {u"HL",                     1, 40},
  };
  // clang-format on
  std::u16string text;
  // The text is just the tokens joined, so the tokenizer must give back exactly these boundaries.
  for (const Token& token : line) text += token.text;

  TTokenizer t(text);
  std::int32_t voff = 0;
  for (const Token& token : line) {
    SCOPED_TRACE(show(token.text));
    EXPECT_EQ(t.NextToken(), token.text);
    EXPECT_EQ(t.tokencost(), token.cost);
    // The expected voff is checked before this token's cost is added, because voff counts only the
    // tokens before it.
    EXPECT_EQ(voff, token.voff);
    voff += t.tokencost();
  }
  EXPECT_TRUE(t.eof());

  // Walking to a position: a budget of voff + 1 ends right after the token at that voff.
  std::size_t end = 0;
  // A zero-cost token shares its voff with the next token, so a walk cannot end right after it;
  // such tokens are skipped. For example, 文 has voff 5, so a budget of 6 ends at unit 5, after
  // "<p>", 中 and 文.
  for (const Token& token : line) {
    end += token.text.size();
    if (token.cost == 0) continue;
    SCOPED_TRACE(show(token.text));
    TTokenizer walker(text);
    AdvanceTokens(walker, token.voff + 1);
    EXPECT_EQ(walker.position(), end);
  }
}

// Costs in the sample are <p> 4, ab 1, blank 1, <HL> 0, cd 1 and </HL> 0. A budget of 7 is reached
// after cd at 12, and the </HL> after it is not taken. A budget of 4 or 1 ends after <p> at 3. A
// budget of 0 or less does not move. In "<_x></_x>a" the zero-cost tags before the budget is
// reached are passed, so the walk ends at 10.
TEST(Tokenizer, AdvanceTokens) {
  struct Case {
    std::u16string_view text;
    std::int32_t budget;
    std::size_t position;
  };
  const Case cases[] = {
      {u"<p>ab <HL>cd</HL>", 100, 17},
      {u"<p>ab <HL>cd</HL>", 7, 12},
      {u"<p>ab <HL>cd</HL>", 6, 6},
      {u"<p>ab <HL>cd</HL>", 4, 3},
      {u"<p>ab <HL>cd</HL>", 1, 3},
      {u"<p>ab <HL>cd</HL>", 0, 0},
      {u"<p>ab <HL>cd</HL>", -5, 0},
      {u"<_x></_x>a", 1, 10},
      {u"ab", 1, 2},
      {u"", 3, 0},
      {u"<", 1, 1},
      {u"<_", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text) + " budget " + std::to_string(c.budget));
    TTokenizer t(c.text);
    AdvanceTokens(t, c.budget);
    EXPECT_EQ(t.position(), c.position);
  }

  // Four structural, two inline, two text tokens and a blank run: 4 + 1 + 1 + 0 + 1 + 0.
  TTokenizer t(u"<p>ab <HL>cd</HL>");
  std::int32_t total = 0;
  while (!t.eof()) {
    t.NextToken();
    total += t.tokencost();
  }
  EXPECT_EQ(total, 7);
}

// A text whose end is given reads nothing past it: a tag or entity whose closer lies beyond is unclosed.
TEST(Tokenizer, AWholeTextEndsAtItsSize) {
  const std::u16string_view buffer = u"甲<HL>乙&amp;丙";
  // In the buffer, '>' sits at unit 4 and ';' at unit 10. Cut at 3, "<" finds no '>' and stands
  // alone before "H". Cut at 10, "&" finds no ';' and stands alone before "amp".
  const struct {
    std::size_t size;
    Tokens expected;
  } cases[] = {{3, {u"甲", u"<", u"H"}},
               {10, {u"甲", u"<HL>", u"乙", u"&", u"amp"}},
               {buffer.size(), tokensOf(buffer)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Built empty, then given its text through setwholetext; the cut is the only end the tokenizer
    // sees.
    TTokenizer t;
    t.setwholetext(buffer.substr(0, c.size));
    Tokens tokens;
    while (!t.eof()) tokens.emplace_back(t.NextToken());
    EXPECT_EQ(tokens, c.expected);
  }
}

// A '_' as the second or third unit makes a tag cost 0, so "<a_b>" costs 0 but "<ab_c>" costs 4.
// Inline names match case-sensitively and must end at a blank, '>' or the end: "<HL x" costs 0,
// while "<HLX>" and "<hl>" cost 4. An empty string costs 1.
TEST(Tokenizer, TokenCost) {
  struct Case {
    std::u16string_view text;
    std::int32_t cost;
  };
  const Case cases[] = {
      {u"<p>", 4},   {u"<_x>", 0},  {u"</_x>", 0}, {u"<a_b>", 0},   {u"<ab_c>", 4}, {u"<", 4},
      {u"<_", 0},    {u"</", 4},    {u"<HL>", 0},  {u"</HL>", 0},   {u"<hl>", 4},   {u"<HL x", 0},
      {u"<HLX>", 4}, {u"</粗>", 0}, {u"<維>", 0},  {u"<NOTE/>", 4}, {u"&lac;", 1},  {u"abc", 1},
      {u"", 1},      {u">", 1},     {u"\"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(tokencost(c.text), c.cost);
  }
}

// The leading '<' and '/' are optional, so "HL" and "/LINK" count. A second '<' or '/' does not,
// nor does a longer name ("<SLINKS") or a name that only begins with a listed unit ("頁元").
TEST(Tokenizer, InlineTags) {
  struct Case {
    std::u16string_view text;
    bool inlineTag;
  };
  const Case cases[] = {
      {u"</粗>", true},   {u"<WIKILINK>", false}, {u"HL", true},       {u"<HL x=1>", true}, {u"<HLX>", false},
      {u"<//HL>", false}, {u"<SLINK", true},      {u"<SLINKS", false}, {u"<NOTE", true},    {u"", false},
      {u"<", false},      {u"頁元", false},       {u"<亮>", true},     {u"<<HL>", false},   {u"/LINK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(IsInlineTag(c.text), c.inlineTag);
  }
}

// Fields split at blanks, Tibetan marks included. A quote that starts a field keeps blanks up to
// its closing quote, or to the end if there is none. A quote inside a field does not.
TEST(Tokenizer, Fields) {
  struct Case {
    std::u16string_view text;
    Tokens expected;
  };
  const Case cases[] = {
      {u"  a \"b c\" d ", {u"a", u"\"b c\"", u"d"}},
      {u"\"unclosed x", {u"\"unclosed x"}},
      {u"x\"y z", {u"x\"y", u"z"}},
      {u"a\u0F0Bb", {u"a", u"b"}},
      {u"\"\"", {u"\"\""}},
      {u" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(fieldsOf(c.text), c.expected);
  }
}

// Skips to unit 5, before x. Once past x, skipblanks at the end stays at 6.
TEST(Tokenizer, SkipBlanksStopsAtTheEnd) {
  TTokenizer t(u"  \r\n x");
  t.skipblanks();
  EXPECT_EQ(t.position(), 5u);
  t.NextToken();
  t.skipblanks();
  EXPECT_EQ(t.position(), 6u);
  EXPECT_TRUE(t.eof());

  TTokenizer tsheg(u"\u0F0Bx");  // a Tibetan mark is a token blank but not a skipped one
  tsheg.skipblanks();
  EXPECT_EQ(tsheg.position(), 0u);
}

// Each test looks at the unit at the current position. '/' counts only for IsDelimiterSlash, and
// '.' only for IsDelimiter. 0x0F11 is the last Tibetan unit taken as a space.
TEST(Tokenizer, CharacterTests) {
  struct Case {
    char16_t c;
    bool delimiter, delimiterSlash, space, quote, digit;
  };
  const Case cases[] = {
      {u'-', false, false, false, false, false},  {u',', true, true, false, false, false},
      {u'.', true, false, false, false, false},   {u'/', false, true, false, false, false},
      {u'?', true, true, false, false, false},    {u';', true, true, false, false, false},
      {u'<', true, true, false, false, false},    {u'}', true, true, false, false, false},
      {u'"', true, true, false, true, false},     {u' ', true, true, true, false, false},
      {u'a', false, false, false, false, false},  {u'7', false, false, false, false, true},
      {0x0F11, false, false, true, false, false}, {0x0F12, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.c));
    const std::u16string text(1, c.c);
    TTokenizer t(text);
    EXPECT_EQ(t.IsDelimiter(), c.delimiter);
    EXPECT_EQ(t.IsDelimiterSlash(), c.delimiterSlash);
    EXPECT_EQ(t.IsSpace(), c.space);
    EXPECT_EQ(t.IsQuote(), c.quote);
    EXPECT_EQ(t.IsDigit(), c.digit);
  }
  EXPECT_TRUE(TTokenizer().IsSpace());  // the end reads as U+0000

  // iscjk also counts every surrogate, kana, Hangul syllables and jamo. 0x9FF0 and 0xD7A3 are in,
  // while 0x9FF1 and 0xD7A4 are out.
  EXPECT_TRUE(iscjk(0x3400) && iscjk(0x9FF0) && iscjk(0x2FF0) && iscjk(0xD800) && iscjk(0xDFFF));
  EXPECT_TRUE(iscjk(0x3040) && iscjk(0xAC00) && iscjk(0xD7A3) && iscjk(0x1100) && iscjk(0x11FF));
  EXPECT_FALSE(iscjk(0x9FF1) || iscjk(0x303F) || iscjk(0xE000) || iscjk(0x1200) || iscjk(0xD7A4));
  EXPECT_TRUE(isfullwidthpunct(0xFF00) && isfullwidthpunct(0xFFEE) && isfullwidthpunct(0x303F));
  EXPECT_TRUE(isfullwidthpunct(0xFE50) && isfullwidthpunct(0xFE6F));
  EXPECT_FALSE(isfullwidthpunct(0xFFEF) || isfullwidthpunct(0xFE70) || isfullwidthpunct(0x3040));
  // Plane-2 leads start at 0xD840; 0xD800–0xD83F lead plane-1 characters.
  EXPECT_TRUE(isplane2lead(0xD840) && isplane2lead(0xDBFF));
  EXPECT_FALSE(isplane2lead(0xD83F) || isplane2lead(0xDC00));
  // '?' and '*' count as query ideographs, as CJK units and ideographic punctuation do.
  EXPECT_TRUE(isqueryideograph(u'?') && isqueryideograph(u'*') && isqueryideograph(0x4E2D));
  EXPECT_TRUE(isqueryideograph(0x3001));
  EXPECT_FALSE(isqueryideograph(u'a'));
  // 0x1FFE is the last alphabetic unit; the word rule in the reference scanner also stops below
  // 0x1FFF.
  EXPECT_TRUE(isalphabetic(0x1FFE));
  EXPECT_FALSE(isalphabetic(0x1FFF));
}

// kind is 0 for an opener, 1 for a leading '/' and 2 for a trailing '/'. With both slashes
// ("/x/"), the trailing one decides and the leading one stays in the name. rawname keeps a leading
// '/' but drops '_'. zerowidth is 1 for '_' names and inline names such as PN and 粗. Attribute
// reading stops at the first item without a name and "=".
TEST(TagParser, Tags) {
  struct Case {
    std::u16string_view text;
    std::u16string_view name, rawname;
    std::uint8_t kind, zerowidth;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
  };
  const Case cases[] = {
      {u"PN id=12", u"PN", u"PN", 0, 1, {{u"id", u"12"}}},
      {u"/HL", u"HL", u"/HL", 1, 1, {}},
      {u"br/", u"br", u"br", 2, 0, {}},
      {u"br x=1 /", u"br", u"br", 2, 0, {{u"x", u"1"}}},
      {u"/x/", u"/x", u"/x", 2, 0, {}},
      {u"/", u"", u"", 2, 0, {}},
      {u"", u"", u"", 0, 0, {}},
      {u"_x a='1' b='2 3'", u"x", u"x", 0, 1, {{u"a", u"1"}, {u"b", u"2 3"}}},
      {u"/_x", u"x", u"/x", 1, 1, {}},
      {u"/_", u"", u"/", 1, 1, {}},
      {u"_", u"", u"", 0, 1, {}},
      {u"/ x=1", u"", u"/", 1, 0, {{u"x", u"1"}}},
      {u"TREE t=\"a b\" n=2", u"TREE", u"TREE", 0, 0, {{u"t", u"a b"}, {u"n", u"2"}}},
      {u"x checked a=1", u"x", u"x", 0, 0, {{u"checked a", u"1"}}},
      {u"x a = 1", u"x", u"x", 0, 0, {{u"a", u""}}},  // "1" has no "=": the parse ends
      {u"x a = 1 b=2", u"x", u"x", 0, 0, {{u"a", u""}, {u"1 b", u"2"}}},
      {u"x =1 b=2", u"x", u"x", 0, 0, {}},  // "=" without a name ends it too
      {u"x a=\"open b=2", u"x", u"x", 0, 0, {{u"a", u""}}},
      {u"x a=1\tb=2", u"x", u"x", 0, 0, {{u"a", u"1\tb=2"}}},
      {u"x _u=1 u=2", u"x", u"x", 0, 0, {{u"u", u"1"}}},
      {u"x a=", u"x", u"x", 0, 0, {{u"a", u""}}},
      {u"a=b", u"a=b", u"a=b", 0, 0, {{u"a", u"b"}}},  // without a blank the name is read for attributes too
      {u"粗 c=1", u"粗", u"粗", 0, 1, {{u"c", u"1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    const TTag tag = ParseTag(c.text);
    EXPECT_EQ(tag.name, c.name);
    EXPECT_EQ(tag.rawname, c.rawname);
    EXPECT_EQ(tag.kind, c.kind);
    EXPECT_EQ(tag.zerowidth, c.zerowidth);
    // ASSERT, since the loop below indexes attributes by the expected count.
    ASSERT_EQ(tag.count, std::int32_t(c.attributes.size()));
    for (std::size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(tag.attributes[i].name, c.attributes[i].first);
      EXPECT_EQ(tag.attributes[i].value, c.attributes[i].second);
    }
    // Slots past count must stay empty.
    for (std::size_t i = c.attributes.size(); i < tag.attributes.size(); ++i) {
      EXPECT_TRUE(tag.attributes[i].name.empty() && tag.attributes[i].value.empty());
    }
  }
}

// Gathers every report ParseTag sends. TearDown clears the hook so no later call reaches a
// destroyed fixture.
class TagParserReports : public testing::Test {
 protected:
  void SetUp() override {
    SetReportHook([this](const std::u16string& text) { reports.push_back(text); });
  }
  void TearDown() override { SetReportHook(nullptr); }
  std::vector<std::u16string> reports;
};

// The first value of a repeated name is kept. One report carries the whole tag text. A leading '_'
// sets the attribute's underscore flag.
TEST_F(TagParserReports, FirstDuplicateWins) {
  const TTag tag = ParseTag(u"x a=1 a=2 b=3");
  ASSERT_EQ(tag.count, 2);
  EXPECT_EQ(GetAttribute(tag, u"a"), u"1");
  EXPECT_EQ(GetAttribute(tag, u"b"), u"3");
  EXPECT_EQ(IndexOfAttribute(tag, u"b"), 1);
  EXPECT_EQ(IndexOfAttribute(tag, u"B"), -1);
  EXPECT_EQ(reports, std::vector<std::u16string>{u"duplicate attribute:x a=1 a=2 b=3"});
  EXPECT_EQ(ParseTag(u"x _a=1 a=2").attributes[0].underscore, 1);
}

// Names run from "aa" to "al", with value i % 10, so "al" (i = 11) holds "1".
TEST_F(TagParserReports, KeepsTwelveAttributes) {
  std::u16string text = u"x";
  for (int i = 0; i < 12; ++i)
    text += u" a" + std::u16string(1, char16_t(u'a' + i)) + u"=" + char16_t(u'0' + i % 10);
  TTag tag = ParseTag(text);
  EXPECT_EQ(tag.count, 12);
  EXPECT_EQ(GetAttribute(tag, u"al"), u"1");
  EXPECT_TRUE(reports.empty());

  // A duplicate takes no slot; a thirteenth distinct name is dropped and reported.
  text.insert(text.find(u" ac="), u" ab=dup");
  text += u" m=13";
  tag = ParseTag(text);
  EXPECT_EQ(tag.count, 12);
  EXPECT_EQ(GetAttribute(tag, u"ab"), u"1");
  EXPECT_EQ(GetAttribute(tag, u"al"), u"1");
  EXPECT_EQ(IndexOfAttribute(tag, u"m"), -1);
  EXPECT_EQ(reports,
            (std::vector<std::u16string>{u"duplicate attribute:" + text, u"too many attributes:" + text}));
}

// Names that begin with '_' are cut to 256 units; a closing rawname is '/' followed by those 256.
TEST(TagParser, LongNamesAndValues) {
  const std::u16string longName(300, u'n');
  EXPECT_EQ(ParseTag(u"_" + longName).name, longName.substr(0, 256));
  const TTag closing = ParseTag(u"/_" + longName);
  EXPECT_EQ(closing.rawname, std::u16string(u"/").append(longName, 0, 256));
  EXPECT_EQ(closing.name, longName.substr(0, 256));
  EXPECT_EQ(ParseTag(longName).name, longName);  // only "_" names are cut

  // A value far longer than a thousand units keeps its closing quote and the attributes after it.
  const std::u16string value(3000, u'v');
  const TTag tag = ParseTag(u"x a=1 b=\"" + value + u" w\" c=3");
  ASSERT_EQ(tag.count, 3);
  EXPECT_EQ(GetAttribute(tag, u"b"), value + u" w");
  EXPECT_EQ(GetAttribute(tag, u"c"), u"3");
}

// Returns the units read. Without "=" ("abc"), all is read and the name stays empty. An unclosed
// quote reads to the end with an empty value. "a= 1" stops after "=", so three units are read and
// the value is empty. A leading '_' is dropped from the name.
TEST(TagParser, ParseAttributeConsumes) {
  struct Case {
    std::u16string_view text;
    std::int32_t consumed;
    std::u16string_view name, value;
  };
  const Case cases[] = {
      {u"", 0, u"", u""},          {u"abc", 3, u"", u""},
      {u"a=1 b=2", 4, u"a", u"1"}, {u"a='x y' b", 7, u"a", u"x y"},
      {u"a=\"x", 4, u"a", u""},    {u"  a  =1", 7, u"a", u"1"},
      {u"a=1", 3, u"a", u"1"},     {u" _b =\"\"", 7, u"b", u""},
      {u"a= 1", 3, u"a", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    TAttribute attribute;
    EXPECT_EQ(ParseAttribute(c.text, attribute), c.consumed);
    EXPECT_EQ(attribute.name, c.name);
    EXPECT_EQ(attribute.value, c.value);
  }
}

// Whether the first '.' comes before the first '=' decides if there is a tag part. All three
// outputs are overwritten, with empty ones too, so none of the "old" values survive.
TEST(TagParser, SplitAttributePath) {
  struct Case {
    std::u16string_view text, tag, attribute, value;
  };
  const Case cases[] = {
      {u"PN.id=3", u"PN", u"id", u"3"}, {u"id=3", u"", u"id", u"3"},      {u"PN", u"PN", u"", u""},
      {u"PN.id", u"PN", u"id", u""},    {u"a.b.c=d", u"a", u"b.c", u"d"}, {u"", u"", u"", u""},
      {u"a=b=c", u"", u"a", u"b=c"},    {u"a=b.c", u"", u"a", u"b.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    std::u16string tag = u"old", attribute = u"old", value = u"old";
    splitattrpath(c.text, tag, attribute, value);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(attribute, c.attribute);
    EXPECT_EQ(value, c.value);
  }
}

// Entities are dropped. Openers for unmatched closers go in front, outermost last. Unclosed
// openers are closed at the end, innermost first. Self-closing tags are left alone. A tag with no
// '>' is closed with its name alone.
TEST(TagParser, BalanceTags) {
  struct Case {
    std::u16string_view text, expected;
  };
  const Case cases[] = {
      {u"", u""},
      {u"x&lac;y", u"xy"},
      {u"a</B>b</C>", u"<C><B>a</B>b</C>"},
      {u"<A><B>x", u"<A><B>x</B></A>"},
      {u"<A>x</B>", u"<B><A>x</B></A>"},
      {u"<A><B>x</A>", u"<A><A><B>x</A></B></A>"},  // a closer that is not the innermost counts as unmatched
      {u"<br/>x<A>y</A>", u"<br/>x<A>y</A>"},
      {u"a<b x", u"a<b x</b>"},  // a tag without ">"
      {u"<PN id=1>x", u"<PN id=1>x</PN>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.text));
    EXPECT_EQ(BalanceTags(c.text), c.expected);
  }
}

// Both '*' and '?' are stripped at the ends only; inner wildcards stay.
TEST(TagParser, Wildcards) {
  EXPECT_TRUE(haswildcard(u"a?b"));
  EXPECT_TRUE(haswildcard(u"*"));
  EXPECT_FALSE(haswildcard(u"ab"));
  EXPECT_EQ(trimwildcards(u"*a?b**"), u"a?b");
  EXPECT_EQ(trimwildcards(u"?*?"), u"");
  EXPECT_EQ(trimwildcards(u"ab"), u"ab");
}

// ---------------------------------------------------------------------------------------------------------
// The scanner against a plain reading of the token rules: slow, unit by unit over a text padded with zeros,
// rescanning for every bracket. Any difference in where a token begins or ends, or in what it costs, moves
// every stored position after it.

struct ReferenceScanner {
  std::u16string text;  // padded with zeros
  // The first U+0000 or the text's size, whichever comes first; no token reads past it.
  std::size_t end = 0;
  std::size_t current = 0;

  explicit ReferenceScanner(std::u16string_view t) : text(t) {
    end = text.find(u'\0');
    if (end == std::u16string::npos) end = text.size();
    text.append(4, u'\0');
  }
  char16_t at(std::size_t i) const { return i < text.size() ? text[i] : 0; }
  // Units up to 0x20, and the Tibetan marks 0x0F0B–0x0F11.
  static bool space(char16_t c) { return c <= 0x20 || (c >= 0x0F0B && c <= 0x0F11); }
  static bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }
  // ASCII letters, and units below 0x2000 that FoldTable maps to a different unit.
  static bool letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c < 0x2000 && FoldTable[c] != c);
  }

  // Returns the end of the token that starts at `current`.
  std::size_t next() {
    std::size_t p = current;
    char16_t c = at(p);
    if (space(c)) {
      while (p < end && space(at(p))) ++p;
    } else if (c < 0x1FFF) {
      // The search for the closer starts at the opener itself, so a quote finds itself at once and
      // becomes a one-unit token, as in the cases above.
      char16_t closer = c == u'<' ? u'>' : c == u'&' ? u';' : (c == u'"' || c == u'\'') ? c : 0;
      if (closer != 0) {
        std::size_t q = p;
        while (q < end && at(q) != closer) ++q;
        // With no closer before the end, the opener alone is the token. A second '<' inside is not
        // special, so "<<a>" is one token.
        p = q < end ? q + 1 : p + 1;
      } else {
        const bool isLetter = letter(c), isDigit = digit(c);
        while (true) {
          char16_t x = at(p);
          if (p >= end || space(x) || x >= 0x1FFF || x == u'<' || x == u'&' || x == u'"' || x == u'\'') break;
          ++p;
          char16_t n = at(p);
          // Letters take letters and digits. Anything else is extended by Tibetan units other than
          // 0x0F0D–0x0F11. Digits also take digits and dots. This is why "5" takes a Tibetan
          // syllable but "a" does not.
          if (isLetter) {
            if (!(letter(n) || digit(n))) break;
          } else if (n >= 0x0F00 && n <= 0x0FFF) {
            if (n >= 0x0F0D && n <= 0x0F11) break;
          } else if (isDigit) {
            if (!(digit(n) || n == u'.')) break;
          } else {
            break;
          }
        }
      }
    } else if (c >= 0x2FF0 && c <= 0x2FFF) {
      // Each description character counts −1 and each other unit +1; the token ends when the sum
      // reaches 1. For ⿰木目: −1, 0, 1, so three units. For ⿲木木木 it is also three, leaving the last
      // 木 on its own.
      int counter = 0;
      do {
        counter += (at(p) >= 0x2FF0 && at(p) <= 0x2FFF) ? -1 : 1;
        ++p;
      } while (counter != 1 && p < end);
    } else if (c >= 0xD840 && c <= 0xDBFF) {
      // The pair is taken only if its second unit lies before the end.
      p += p + 1 < end ? 2 : 1;
    } else {
      ++p;
    }
    return p;
  }

  int cost(std::size_t start) const {
    // Only a '<' before the end can be a tag; everything else costs 1.
    if (at(start) != u'<' || start >= end) return 1;
    // The padding means start + 2 reads as U+0000 when the text is shorter.
    if (at(start + 1) == u'_' || at(start + 2) == u'_') return 0;
    std::size_t p = start + 1;
    if (at(p) == u'/') ++p;
    std::u16string name;
    while (p < end && at(p) != u' ' && at(p) != u'>') name += at(p++);
    for (std::u16string_view n : {u"亮", u"頁", u"粗", u"註", u"聯", u"連", u"維", u"HL", u"PN", u"BOLD",
                                  u"RM", u"LINK", u"SLINK", u"NOTE"}) {
      if (name == n) return 0;
    }
    return 4;
  }
};

// The alphabet mixes the units that end or extend tokens with boundary units such as 0x1FFF and
// 0x2000, surrogates and blanks. About one unit in 201 is U+0000, so text after an early end is
// also tried.
std::u16string randomText(std::mt19937& rng) {
  static const std::u16string alphabet =
      u"<<>>&&;;\"'_/.-0123456789aZ\u00E9\u00C6\u03AC\u03B1HLPNTRE\u4E2D\u6728\u2FF0\u2FF2\u2FF1\u3001\u0F40"
      u"\u0F41\u0F0B\u0F0D  \t\n\u1FFF\u2000\xD840\xDC00\xD83D\xDE00\xD800";
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> rare(0, 200);
  std::u16string text;
  for (int n = length(rng); n > 0; --n) text += rare(rng) == 0 ? u'\0' : alphabet[pick(rng)];
  return text;
}

TEST(TokenizerDifferential, MatchesTheReferenceOnRandomText) {
  // A fixed seed, so a failing input recurs on every run.
  std::mt19937 rng(20240613);
  for (int round = 0; round < 20000; ++round) {
    const std::u16string text = randomText(rng);
    SCOPED_TRACE(show(text));

    ReferenceScanner reference(text);
    TTokenizer t(text);
    std::vector<std::int32_t> voffs;  // voff after each token
    std::int32_t voff = 0;
    while (reference.current < reference.end) {
      const std::size_t start = reference.current;
      const std::size_t end = reference.next();
      // ASSERT ends the round at the first difference, since every later token would differ too.
      ASSERT_EQ(t.NextToken(), std::u16string_view(text).substr(start, end - start));
      ASSERT_EQ(t.tokenstart(), start);
      ASSERT_EQ(t.tokencost(), reference.cost(start));
      reference.current = end;
      voff += reference.cost(start);
      voffs.push_back(voff);
    }
    ASSERT_TRUE(t.eof());

    // The walk to every budget stops where the reference's running sum first reaches it.
    for (std::int32_t budget = 1; budget <= voff; ++budget) {
      std::size_t tokens = 0;
      while (voffs[tokens] < budget) ++tokens;
      ReferenceScanner walk(text);
      // The reference walks through that token inclusive and takes no zero-cost tokens after it,
      // matching AdvanceTokens.
      for (std::size_t i = 0; i <= tokens; ++i) walk.current = walk.next();
      TTokenizer walker(text);
      AdvanceTokens(walker, budget);
      ASSERT_EQ(walker.position(), walk.current) << "budget " << budget;
    }
  }
}

}  // namespace
}  // namespace sorvane

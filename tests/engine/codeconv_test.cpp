/*
 * Checks the script conversion between Traditional and Simplified Chinese, the hex form of UTF-16
 * text and the one-line escape form. The generated pair tables are compiled in directly, so their
 * shape can be checked: no self maps, fixed bounds, and only two known chains. A map built from
 * those rows is then compared with what convert does to every plain unit. Markup between < and >,
 * and any mode other than the two conversion modes, are left unchanged. hextowide and widetohex,
 * and escape and unescape, are each checked as a round trip and on their edge cases.
 */
#include "engine/codeconv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>

namespace sorvane::codeconv {
namespace {

// The generated pair tables themselves, so that the tests see the rows and not only their effect.
struct CharPair {
  // One row of a generated table: the unit looked up and the unit convert writes in its place.
  char16_t from;
  char16_t to;
};
#include "engine/codeconv_pairs.inc"

// Formats one unit as U+ and four upper-case hex digits, so 0x4E2D gives U+4E2D; that is six
// characters plus the terminator, which fits in the 8-byte buffer.
std::string hex(char16_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "U+%04X", unsigned(unit));
  return buffer;
}

// emplace keeps the first row for a key and returns false on a repeat, so a table that lists one
// unit twice fails here rather than having its later row quietly ignored.
std::map<char16_t, char16_t> pairMap(std::span<const CharPair> pairs) {
  std::map<char16_t, char16_t> map;
  for (const CharPair& p : pairs)
    EXPECT_TRUE(map.emplace(p.from, p.to).second) << "repeated key " << hex(p.from);
  return map;
}

// Every unit except the markup brackets and U+0000, in order: converting it shows the whole map at once.
std::u16string everyPlainUnit() {
  std::u16string text;
  // The counter is char32_t so the loop can pass 0xFFFF and stop; a char16_t counter would wrap to
  // 0. Units 1 to 0xFFFF less the two brackets give 65533 units.
  for (char32_t unit = 1; unit <= 0xFFFF; ++unit) {
    // < and > are left out because an opening < turns conversion off for everything after it,
    // which would hide every later pair.
    if (unit != u'<' && unit != u'>') text.push_back(static_cast<char16_t>(unit));
  }
  return text;
}

TEST(CodeConv, TellingRowsConvertBothWays) {
  struct Case {
    const char* row;
    std::int32_t mode;
    char16_t from;
    char16_t to;
  };
  // The rows marked looked up once are the known chains: 馀 gives 余, which is itself a key giving
  // 餘, and convert takes only one step.
  const Case cases[] = {
      {"國 to 国", kToSimplified, u'國', u'国'},  {"體 to 体", kToSimplified, u'體', u'体'},
      {"乾 to 干", kToSimplified, u'乾', u'干'},  {"幹 to 干", kToSimplified, u'幹', u'干'},
      {"髮 to 发", kToSimplified, u'髮', u'发'},  {"發 to 发", kToSimplified, u'發', u'发'},
      {"臺 to 台", kToSimplified, u'臺', u'台'},  {"颱 to 台", kToSimplified, u'颱', u'台'},
      {"後 to 后", kToSimplified, u'後', u'后'},  {"亂 to 乱", kToSimplified, u'亂', u'乱'},
      {"台 stays", kToSimplified, u'台', u'台'},

      {"国 to 國", kToTraditional, u'国', u'國'}, {"体 to 體", kToTraditional, u'体', u'體'},
      {"干 stays", kToTraditional, u'干', u'干'}, {"发 to 發", kToTraditional, u'发', u'發'},
      {"台 stays", kToTraditional, u'台', u'台'}, {"后 stays", kToTraditional, u'后', u'后'},
      {"万 to 萬", kToTraditional, u'万', u'萬'}, {"与 to 與", kToTraditional, u'与', u'與'},
      {"余 to 餘", kToTraditional, u'余', u'餘'}, {"馀 to 余, looked up once", kToTraditional, u'馀', u'余'},
      {"么 to 麼", kToTraditional, u'么', u'麼'}, {"麽 to 么, looked up once", kToTraditional, u'麽', u'么'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(convert(std::u16string(1, c.from), c.mode), std::u16string(1, c.to));
  }
}

TEST(CodeConv, CharactersTraditionalTextUsesAsThemselvesStayWhenConvertingToTraditional) {
  // Simplified lines of the classics: the characters a rare Traditional form is paired with in the variant
  // data (千 with 韆, 出 with 齣, 面 with 麵 ...) stay, the others around them convert.
  struct Case {
    const char* row;
    std::u16string_view simplified;
    std::u16string_view traditional;
  };
  const Case cases[] = {
      {"千 stays", u"道千乘之国", u"道千乘之國"},
      {"出 stays", u"出则弟", u"出則弟"},
      {"志 stays", u"吾十有五而志于学", u"吾十有五而志於學"},
      {"秋 stays", u"春秋", u"春秋"},
      {"面 stays", u"面朝黄土", u"面朝黃土"},
      {"千 and 里 stay", u"千里之行", u"千里之行"},
      {"了 stays", u"了无生趣", u"了無生趣"},
      {"松 stays", u"岁寒知松柏", u"歲寒知松柏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Whole lines are converted, so each kept character is checked beside characters that do
    // change in the same text.
    EXPECT_EQ(convert(std::u16string(c.simplified), kToTraditional), c.traditional);
  }
}

TEST(CodeConv, ToSimplifiedPairsHaveNoSelfMapsNoChainsAndStayInRange) {
  const auto pairs = pairMap(kToSimplifiedPairs);
  // The row count may move by a tenth (2220 ± 222), so a regenerated table still passes while a
  // truncated or doubled one fails.
  EXPECT_NEAR(double(pairs.size()), 2220.0, 222.0);
  std::map<char16_t, int> keysPerValue;
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(hex(from) + " -> " + hex(to));
    EXPECT_NE(from, to);
    // Keys and values are held to fixed bounds; a row outside them fails with its pair named in
    // the trace.
    EXPECT_TRUE(from >= 0x4E7E && from <= 0x9FA5);
    EXPECT_TRUE(to >= 0x4E07 && to <= 0x9F9F);
    // No value may also be a key, so one lookup gives the final form in this direction.
    EXPECT_FALSE(pairs.contains(to)) << "chain";
    ++keysPerValue[to];
  }
  // Several Traditional characters share one Simplified form (乾 and 幹 give 干).
  EXPECT_GE(keysPerValue[u'干'], 2);
}

TEST(CodeConv, ToTraditionalPairsMirrorTheOtherMapWithTwoKnownChains) {
  const auto toSimplified = pairMap(kToSimplifiedPairs);
  const auto pairs = pairMap(kToTraditionalPairs);
  EXPECT_NEAR(double(pairs.size()), 2096.0, 209.6);
  std::set<char16_t> chained;
  std::size_t inverses = 0;
  for (const auto& [from, to] : pairs) {
    SCOPED_TRACE(hex(from) + " -> " + hex(to));
    EXPECT_NE(from, to);
    EXPECT_TRUE(from >= 0x4E07 && from <= 0x9F9F);
    EXPECT_TRUE(to >= 0x4E48 && to <= 0x9F9C);
    // A value that is also a key marks a chain; exactly 馀 and 麽 may form one.
    if (pairs.contains(to)) chained.insert(from);
    const auto back = toSimplified.find(to);
    // Counts rows whose reverse is a row of the other table. With 2096 rows, 2096 * 9 / 10 is 1886
    // in integer division, so at least 1887 must be mirrored.
    if (back != toSimplified.end() && back->second == from) ++inverses;
  }
  EXPECT_EQ(chained, (std::set<char16_t>{u'馀', u'麽'}));
  EXPECT_GT(inverses, pairs.size() * 9 / 10);
}

TEST(CodeConv, ConvertAppliesExactlyThePairsAndLeavesEveryOtherUnit) {
  const std::u16string text = everyPlainUnit();
  for (std::int32_t mode : {kToSimplified, kToTraditional}) {
    SCOPED_TRACE(mode);
    const auto pairs =
        pairMap(mode == kToSimplified ? std::span<const CharPair>(kToSimplifiedPairs) : kToTraditionalPairs);
    const std::u16string converted = convert(text, mode);
    // convert works unit for unit, so the length of this text never changes.
    ASSERT_EQ(converted.size(), text.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto pair = pairs.find(text[i]);
      const char16_t expected = pair == pairs.end() ? text[i] : pair->second;
      if (converted[i] != expected) ADD_FAILURE() << hex(text[i]) << " gave " << hex(converted[i]);
      // Every row has from != to and every unit occurs once, so each row changes exactly one unit
      // and the count must equal the number of rows.
      changed += converted[i] != text[i];
    }
    EXPECT_EQ(changed, pairs.size());
  }
}

TEST(CodeConv, ConvertLeavesMarkupAndOtherModesAlone) {
  struct Case {
    const char* name;
    std::u16string text;
    std::int32_t mode;
    std::u16string expected;
  };
  // Inside < ... > nothing converts, tag name and attribute value included; an unmatched <
  // protects the rest of the text, while a > with no < before it is plain text. Units after U+0000
  // are copied, and a surrogate pair is left as it is.
  const Case cases[] = {
      {"plain text throughout", u"國體, 亂 ok", kToSimplified, u"国体, 乱 ok"},
      {"tag name and attribute kept", u"<國 a=\"國\">國</國>國", kToSimplified, u"<國 a=\"國\">国</國>国"},
      {"a lone > changes nothing", u"a>國", kToSimplified, u"a>国"},
      {"unclosed < protects the rest", u"<國", kToSimplified, u"<國"},
      {"unclosed < after text", u"國<b 國", kToSimplified, u"国<b 國"},
      {"to Traditional keeps the tag", u"<国>国", kToTraditional, u"<国>國"},
      {"units after U+0000 are copied", std::u16string(u"國\0國", 3), kToSimplified,
       std::u16string(u"国\0國", 3)},
      {"characters of other planes stay", u"𠀀國", kToSimplified, u"𠀀国"},
      {"empty", u"", kToSimplified, u""},
      {"mode 0", u"國国", kKeepScript, u"國国"},
      {"mode 3", u"國国", 3, u"國国"},
      {"mode -1", u"國国", -1, u"國国"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.text, c.mode), c.expected);
  }
}

TEST(CodeConv, HexFormRoundTripsEveryUnit) {
  // Four upper-case digits per unit: 中 is 4E2D and A is 0041.
  EXPECT_EQ(widetohex(u"中A"), u"4E2D0041");
  EXPECT_EQ(hextowide(u"4E2D0041"), u"中A");

  // The brackets are added back here because the hex form has no markup rule.
  const std::u16string text = everyPlainUnit() + u"<>";
  EXPECT_EQ(hextowide(widetohex(text)), text);
}

TEST(CodeConv, HexFormEdgeCases) {
  struct Case {
    const char* name;
    std::u16string hex;
    std::u16string wide;
  };
  // Groups are four digits read as two two-digit pairs, and a pair that is not hex reads 0. ZZ41
  // gives 0x0041, and +1 2 gives 0x0000, which is kept as a unit. A U+0000 in the input ends
  // reading, even inside a group.
  const Case cases[] = {
      {"three characters", u"4E2", u""},
      {"short final group ignored", u"4E2D004", u"中"},
      {"lower case digits", u"4e2dffff", u"中\uFFFF"},
      {"a pair that is not hexadecimal reads 0", u"ZZ41+1 2", std::u16string(u"A\0", 2)},
      {"ends at the first U+0000",
       std::u16string(u"0041\0"
                      u"0042",
                      9),
       u"A"},
      {"U+0000 inside a group",
       std::u16string(u"00\0"
                      u"41",
                      5),
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hextowide(c.hex), c.wide);
  }
  // widetohex also stops at the first U+0000.
  EXPECT_EQ(widetohex(std::u16string(u"A\0B", 3)), u"0041");
}

TEST(CodeConv, EscapeGivesOneLineForms) {
  struct Case {
    const char* name;
    std::u16string plain;
    std::u16string escaped;
  };
  // A backslash is doubled, a CR LF pair becomes \n, a lone CR \r, a lone LF \l and a TAB \t. In
  // CR CR LF the first CR is lone and the second pairs with the LF.
  const Case cases[] = {
      {"backslash", u"a\\b", u"a\\\\b"},  {"backslash then n", u"\\n", u"\\\\n"},
      {"CR LF", u"a\r\nb", u"a\\nb"},     {"TAB", u"a\tb", u"a\\tb"},
      {"lone CR", u"a\rb", u"a\\rb"},     {"lone LF", u"a\nb", u"a\\lb"},
      {"CR CR LF", u"\r\r\n", u"\\r\\n"}, {"CR LF LF", u"\r\n\n", u"\\n\\l"},
      {"LF CR", u"\n\r", u"\\l\\r"},      {"nothing to escape", u"國 a", u"國 a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape(c.plain), c.escaped);
    EXPECT_EQ(unescape(c.escaped), c.plain);
  }
}

TEST(CodeConv, UnescapeCopiesWhatIsNoEscape) {
  // An unknown escape and a trailing backslash are copied as written, and the letters are case
  // sensitive: \N and \T stay.
  EXPECT_EQ(unescape(u"\\x\\"), u"\\x\\");
  EXPECT_EQ(unescape(u"\\N\\T\\\\\\"), u"\\N\\T\\\\");
  EXPECT_EQ(unescape(u"a\\nb\\tc"), u"a\r\nb\tc");
}

TEST(CodeConv, EscapeRoundTripsRandomTexts) {
  // The alphabet is weighted toward backslashes, escape letters, CR and LF, so mixes such as a
  // plain backslash before n or CR CR LF come up often.
  const std::u16string alphabet = u"\\\\\\nrtlx\r\r\n\n\t 國";
  // A fixed seed makes a failing round repeat on every run.
  std::mt19937 random(20240517);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    const std::u16string escaped = escape(text);
    SCOPED_TRACE(round);
    // An escaped text must hold no CR or LF at all, whatever the input.
    ASSERT_EQ(escaped.find_first_of(u"\r\n"), std::u16string::npos);
    ASSERT_EQ(unescape(escaped), text);
  }
}

}  // namespace
}  // namespace sorvane::codeconv

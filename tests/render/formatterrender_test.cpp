// Rendering display slots: balancing, hits and markers on the tokens the book's positions name, user links,
// MERGE lines and the tag handlers.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

#include "engine/multilingual.h"
#include "engine/notes.h"
#include "engine/phrase.h"
#include "engine/search.h"
#include "render/textformatter.h"
#include "tests/render/formatterbook.h"
#include "tests/support/searchoracle.h"

namespace sorvane {
namespace {

using test::FormatterBook;
using test::rendered;
using test::u8;

// The text with the formatter's HL wrappers taken out, and the wrapped pieces with their colours in order.
struct Unwrapped {
  std::u16string text;
  std::vector<std::u16string> pieces;
  std::vector<std::u16string> colours;
};

Unwrapped unwrap(std::u16string_view text) {
  static constexpr std::u16string_view kOpen = u"<HL n=\"";
  Unwrapped out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kOpen, from)) != std::u16string_view::npos;) {
    out.text += text.substr(from, at - from);
    const std::size_t quote = text.find(u'"', at + kOpen.size());
    const std::size_t pieceStart = quote + 2;
    const std::size_t close = text.find(u"</HL>", pieceStart);
    out.colours.emplace_back(text.substr(at + kOpen.size(), quote - at - kOpen.size()));
    out.pieces.emplace_back(text.substr(pieceStart, close - pieceStart));
    out.text += out.pieces.back();
    from = close + 5;
  }
  out.text += text.substr(from);
  return out;
}

std::vector<std::string> u8list(const std::vector<std::u16string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(u8(t));
  return out;
}

// The text tokens of each line whose voff lies in one of the ranges, in order: what must be highlighted.
std::vector<std::vector<std::u16string>> tokensInRanges(
    const bookwriter::TextLayout& layout, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
  std::vector<std::vector<std::u16string>> lines(layout.lineOffsets.size());
  for (const auto& token : layout.tokens) {
    if (token.text.starts_with(u'<') || token.text == u"&lac;") continue;
    const bool in = std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) {
      return token.voff >= r.first && token.voff < r.second;
    });
    if (!in) continue;
    const auto line = std::upper_bound(layout.lineOffsets.begin(), layout.lineOffsets.end(), token.offset) -
                      layout.lineOffsets.begin() - 1;
    lines[std::size_t(line)].push_back(token.text);
  }
  return lines;
}

// The hit ranges of every term of a search.
std::vector<std::pair<std::int64_t, std::int64_t>> termRanges(TSearch& search) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (std::int32_t i = 0; i < search.termcount(); ++i) {
    TPhraseHits& term = search.term(i);
    for (std::int32_t h : hitvalues(term)) ranges.emplace_back(h, std::int64_t(h) + term.tokencount);
  }
  return ranges;
}

// Lines where the stored text and the display line differ in shape: a tag closed that an earlier line
// opened (balancing puts an opener in front), a line that starts with blanks, "&lac;", private and inline
// tags between the characters of a phrase.
const std::vector<std::u16string> kShapes = {
    u"<書>詩選</書>明月",
    u"<部 t=\"卷一\"><首 t=\"靜夜思\">床前明月光，",
    u"  疑是地上霜。明月",
    u"舉頭望明月，</首>",
    u"&lac;明月&lac;在明<_x>月</_x>，<HL>明月</HL>",
    u"</部>低頭思故鄉",
    u"",
};

// Every token inside a hit is wrapped, and only those: on lines of every shape and on random lines.
TEST(FormatterHits, HitsFallOnTheTokensTheBookNames) {
  std::mt19937 rng(11);
  std::vector<std::u16string> random = test::randomSearchLines(rng, 120);
  random.push_back(u"");
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> queries;
    bool textOnly;
  };
  const std::vector<Case> cases = {
      {"shapes", kShapes, {u"明月", u"明", u"霜 明月"}, false},
      // Random markup need not nest as a book's does: a book of its text and tokens alone.
      {"random", random, {u"甲乙", u"國", u"tea", u"甲 丙", u"甲-乙"}, true},
  };
  for (const Case& c : cases) {
    test::BookSetup setup;
    setup.textOnly = c.textOnly;
    FormatterBook made(c.lines, setup);
    TTextFormatter formatter(made.book());
    TSearch search;
    formatter.setactivesearch(&search);
    for (const std::u16string& query : c.queries) {
      SCOPED_TRACE(std::string(c.name) + " " + u8(query));
      search.execute(made.book(), query);
      ASSERT_TRUE(search.hasterms());
      const auto expected = tokensInRanges(made.layout(), termRanges(search));
      ASSERT_TRUE(formatter.FillLines(0, 8192, false));
      ASSERT_EQ(formatter.LastSlot(), std::int32_t(c.lines.size()) - 2);
      for (std::int32_t i = 0; i <= formatter.LastSlot(); ++i) {
        SCOPED_TRACE(i);
        const Unwrapped got = unwrap(rendered(formatter, i));
        EXPECT_EQ(u8(got.text), u8(TTextFormatter::BalanceLineTags(made.book().text().getline(i, 0))));
        EXPECT_EQ(u8list(got.pieces), u8list(expected[std::size_t(i)]));
      }
    }
  }
}

// A term hit that starts a result of the search is strong, one that only takes part in the query light.
TEST(FormatterHits, ResultHitsAreStrongAndOtherTermHitsLight) {
  FormatterBook made({u"<書>x</書>", u"甲乙", u"丙丙甲", u"甲丙丁", u""});
  TTextFormatter formatter(made.book());
  TSearch search;
  search.setdistance(1);
  search.execute(made.book(), u"甲-乙");  // 甲 with no 乙 right after it
  formatter.setactivesearch(&search);
  formatter.FillLines(0, 10, false);
  const std::vector<std::pair<std::int32_t, std::vector<std::u16string>>> cases = {
      {1, {u"FFCFCF", u"CFFFCF"}}, {2, {u"FF7F7F"}}, {3, {u"FF7F7F"}}};
  for (const auto& [slot, colours] : cases) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(u8list(unwrap(rendered(formatter, slot)).colours), u8list(colours));
  }
  // A term's colour goes by its index modulo 7; the seventh is the formatter's own.
  EXPECT_EQ(formatter.strongtermcolors()[6], 0x7FBFFFu);
  EXPECT_EQ(formatter.colors()[5], formatter.strongtermcolors()[0]);
  EXPECT_EQ(formatter.colors()[10], formatter.strongtermcolors()[5]);
}

class FormatterNotes : public ::testing::Test {
 protected:
  FormatterNotes() : made_({u"<書>x</書>", u"甲乙丙丁戊己", u"庚辛壬癸", u""}), formatter_(made_.book()) {
    formatter_.setnotelists(&markers_, &links_);
    markers_.setsorted(true);
    links_.setsorted(true);
  }
  void mark(TNotes& notes, std::u16string_view at, std::int32_t length, std::int32_t attr,
            std::u16string text = {}) {
    const std::int32_t voff = made_.voffOf(at);
    const std::int32_t i = notes.add(voff);
    notes.setobject(i, std::make_unique<TNote>(TNote{length, std::move(text), attr, voff}));
  }
  std::u16string line(std::int32_t slot) {
    formatter_.FillLines(0, 10, false);
    for (std::int32_t i = 0; i < slot; ++i) formatter_.RenderSlot(i);
    return rendered(formatter_, slot);
  }

  FormatterBook made_;
  TTextFormatter formatter_;
  TNotes markers_, links_;
};

TEST_F(FormatterNotes, NestedAndOverlappingMarkersColourTheirTokens) {
  mark(markers_, u"甲", 3, 0x111111);  // 甲乙丙
  mark(markers_, u"乙", 4, 0x222222);  // 乙丙丁戊: overlapping the first, ending after it
  mark(markers_, u"庚", 4, 0x333333);  // 庚辛壬癸
  mark(markers_, u"辛", 1, 0x444444);  // 辛, inside it
  const Unwrapped first = unwrap(line(1));
  EXPECT_EQ(u8list(first.pieces), u8list({u"甲", u"乙", u"丙", u"丁", u"戊"}));
  EXPECT_EQ(u8list(first.colours), u8list({u"111111", u"222222", u"222222", u"222222", u"222222"}));
  EXPECT_EQ(u8list(unwrap(rendered(formatter_, 2)).colours),
            u8list({u"333333", u"444444", u"333333", u"333333"}));
}

TEST_F(FormatterNotes, AMarkerOverLinesColoursEveryLineItReaches) {
  mark(markers_, u"己", 3, 0x444444);  // 己, the line break, 庚
  EXPECT_EQ(u8list(unwrap(line(1)).pieces), u8list({u"己"}));
  EXPECT_EQ(u8list(unwrap(line(2)).pieces), u8list({u"庚"}));
  // A marker whose end lies past the largest position.
  markers_.clear();
  mark(markers_, u"甲", INT_MAX, 0x555555);
  EXPECT_EQ(unwrap(line(2)).pieces.size(), 4u);
}

TEST_F(FormatterNotes, ATokenInAHitAndAMarkerTakesTheHitColour) {
  mark(markers_, u"甲", 3, 0x111111);
  TSearch search;
  search.execute(made_.book(), u"乙");
  formatter_.setactivesearch(&search);
  EXPECT_EQ(u8list(unwrap(line(1)).colours), u8list({u"111111", u"FF7F7F", u"111111"}));
}

TEST_F(FormatterNotes, UserLinksOpenAtTheirStartAndCloseBeforeTheFirstTokenPastTheirEnd) {
  mark(links_, u"乙", 2, 0, u"jys");                // 乙丙
  mark(links_, u"丁", 1, 1, u"http://x.org/");      // starts where the first ends: not opened there
  mark(links_, u"己", 2, 0x101, u"http://y.org/");  // over the line break; low byte 1: an address
  EXPECT_EQ(u8(line(1)),
            "甲<LINK i=\"jys\" userlink=\"sorvane\" seq=\"0\">乙丙</LINK>丁戊"
            "<LINK l=\"http://y.org/\" userlink=\"url\" seq=\"2\">己");
  EXPECT_EQ(u8(rendered(formatter_, 2)), "</LINK>庚辛壬癸");
}

// The tag handlers, one stored line each.
TEST(FormatterTags, HandlersRewriteTheirTags) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"<RM n=\"3\">註</RM>", "<LINK m=\"3\">▼3</LINK>註</RM>"},
      {u"<註 n=\"4\"/>", "<LINK m=\"4\">▼4</LINK>"},
      {u"<RN n=\"5\"/>甲", "<LINK n=\"5\">▲ 5</LINK>  甲"},
      {u"<RN n=\"\"/>甲</RN>", "甲"},
      {u"<WPIMAGE src=\"#p1\">圖</WPIMAGE>", "★<LINK f=\"FIGURE/p1.jpg\">圖</LINK>★"},
      {u"<BGPIC n=\"b.png\">圖</BGPIC>", "[<LINK f=\"//pics/b.png\">圖</LINK>]"},
      {u"<IMAGE src=\"a.png\"/>", "<IMAGE src=\"a.png\"/>"},
      {u"<嵌圖 src=\"a.png\"/>", "<LINK src=\"a.png\">[picture]</LINK>"},
      {u"甲<HIDE>乙<b>丙</b></HIDE>丁", "甲丁"},
      {u"甲<隱>乙", "甲"},
      {u"<-人名>李白</-人名>", "<LINK g=\"人名\">李白</LINK>"},
      {u"<a f=\"x.jpg\">圖<b>說</b></a>", "<LINK f=\"x.jpg\"><a f=\"x.jpg\">圖<b>說</b></LINK></a>"},
      {u"<a _k=\"甲\" _l=\"乙\">丙</a>", "甲 乙 <a _k=\"甲\" _l=\"乙\">丙</a>"},
      {u"<+>甲<TONUM>乙<.>", "<+>甲<TONUM>乙<.></.></TONUM></+>"},
  };
  LoadLanguages(u"lang_en.ini", SORVANE_RESOURCES_DIR, SORVANE_RESOURCES_DIR);
  SelectLanguage(0);
  for (const auto& [stored, display] : cases) {
    SCOPED_TRACE(u8(stored));
    FormatterBook made({u"x", stored, u""});
    TTextFormatter formatter(made.book());
    formatter.setbgpicprefix(u"//pics/");
    formatter.FillLines(1, 1, false);
    EXPECT_EQ(u8(rendered(formatter, 0)), display);
  }
  FreeLanguages();
}

TEST(FormatterTags, TagsToTextRunsTheHandlersAndLeavesOutHiddenText) {
  FormatterBook made({u"x", u""});
  TTextFormatter formatter(made.book());
  EXPECT_EQ(u8(formatter.TagsToText(u"甲<HIDE>乙</HIDE>丙<RM n=1>丁<HIDE>戊")),
            "甲丙<LINK m=\"1\">▼1</LINK>丁");
  // Every call starts with the text shown.
  EXPECT_EQ(u8(formatter.TagsToText(u"己")), "己");
}

TEST(FormatterTags, BalanceLineTags) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"甲</a>乙", "<a>甲</a>乙"},
      {u"甲<a>乙", "甲<a>乙</a>"},
      {u"<a><b>甲", "<a><b>甲</b></a>"},
      {u"甲</b></a>", "<a><b>甲</b></a>"},
      {u"<_x>甲", "<_x>甲</_x>"},
      {u"甲</_x>", "<_x>甲</_x>"},
      {u"<HL>甲", "<HL>甲</_HL>"},
      {u"<br/>甲<a>乙</a>", "<br/>甲<a>乙</a>"},
      {u"甲&lac;乙", "甲乙"},
      {u"甲<a", "甲<a</a>"},
  };
  for (const auto& [line, balanced] : cases) {
    SCOPED_TRACE(u8(line));
    EXPECT_EQ(u8(TTextFormatter::BalanceLineTags(line)), balanced);
  }
}

// Collapsed runs: the MERGE line names the heading of the place it leads to, the line and the sequence.
TEST(FormatterMerge, RunsShowTheHeadingOfThePlaceTheyLeadTo) {
  FormatterBook made({u"<MERGEHEAD>$首.t;</MERGEHEAD>", u"<首 t=\"甲篇\">甲", u"一", u"二",
                      u"</首><首 t=\"乙篇\">乙", u"三", u"四", u"乙乙</首>", u""});
  TTextFormatter formatter(made.book());
  std::vector<std::int32_t> bookmarks = {1, 4, 7};
  formatter.setfiltercallbacks(TTextFormatter::kBookmarks,
                               {[&](std::int32_t& index, std::int32_t line) {
                                  for (std::size_t i = bookmarks.size(); i-- > 0;)
                                    if (bookmarks[i] < line) return index = std::int32_t(i), bookmarks[i];
                                  return -1;
                                },
                                [&](std::int32_t& index, std::int32_t line) {
                                  for (std::size_t i = 0; i < bookmarks.size(); ++i)
                                    if (bookmarks[i] > line) return index = std::int32_t(i), bookmarks[i];
                                  return -1;
                                }});
  formatter.setExcerptMode(true);
  formatter.setFilterMode(TTextFormatter::kBookmarks);
  formatter.setMergeCount(1);
  EXPECT_FALSE(formatter.FillLines(0, 20, false));
  // Heading slot (line 1: shown as the line), 1, run 2..3, 4, run 5..6, 7, end.
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i <= formatter.LastSlot(); ++i) texts.push_back(u8(rendered(formatter, i)));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "<首 t=\"甲篇\">甲</首>", "<首 t=\"甲篇\">甲</首>",
                       "<MERGE o=\"乙篇\" ln=\"4\" seq=\"2\"/>", "<首></首><首 t=\"乙篇\">乙</首>",
                       "<MERGE o=\"乙篇\" ln=\"7\" seq=\"3\"/>", "<首>乙乙</首>", "<EOF/>"}));
  EXPECT_EQ(formatter.MergeCount(), 3);
  // A run takes the position of the line it leads to once that line is rendered.
  EXPECT_EQ(formatter.slot(2).Voff, formatter.slot(3).Voff);
  EXPECT_EQ(u8(rendered(formatter, 2)), texts[2]);
  EXPECT_EQ(formatter.MergeCount(), 3);

  // With the hit filter the heading comes from the search's range tag, and seq is the hit's index.
  TSearchScheme scheme;
  TSearch& search = scheme.search;
  search.execute(made.book(), u"乙");
  search.schemetag = std::u16string(u"首");  // a literal assigned in place trips a false -Wrestrict
  formatter.setactivescheme(&scheme);
  formatter.setFilterMode(TTextFormatter::kSearchHits);
  formatter.FillLines(0, 20, false);
  EXPECT_EQ(formatter.slot(0).Line, 4);
  EXPECT_EQ(u8(rendered(formatter, 0)), "<MERGE o=\"乙篇\" ln=\"4\" seq=\"1\"/>");
  EXPECT_EQ(u8(rendered(formatter, 2)), "<MERGE o=\"乙篇\" ln=\"7\" seq=\"2\"/>");
}

// Slots are rendered only inside the page, and the page's last slot is rendered like any other.
TEST(FormatterSlots, OnlySlotsOfThePageAreRendered) {
  FormatterBook made({u"甲", u"乙", u"丙", u""});
  TTextFormatter formatter(made.book());
  formatter.FillLines(0, 3, false);
  ASSERT_EQ(formatter.LastSlot(), 2);
  EXPECT_EQ(u8(rendered(formatter, 2)), "丙");
  for (std::int32_t i : {3, 8191, -1, 8192}) formatter.RenderSlot(i);
  EXPECT_EQ(formatter.slot(3).Text, u"");
  EXPECT_EQ(formatter.slot(8191).Text, u"");
  // Export mode puts two blanks in front of ordinary lines.
  formatter.setExportMode(true);
  formatter.FillLines(1, 1, false);
  EXPECT_EQ(u8(rendered(formatter, 0)), "  乙");
}

}  // namespace
}  // namespace sorvane

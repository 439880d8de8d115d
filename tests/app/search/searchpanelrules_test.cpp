/*
 * Tests the pure search-panel rules, each fed fixed input and checked against an exact result. The
 * first character of a scheme's spec picks the panel kind, whether it is hidden and whether
 * results go by hit count. A match type number maps to begin and end flags, and appended text
 * joins a query with or without a space. Caption lists are cut to a limit, and outcome and caption
 * strings are built from translated parts, with elapsed time measured between two clock readings.
 */
#include "app/search/searchpanelrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorvane {
namespace {

// Only labels the trace: each non-ASCII unit becomes '?', so u"$é" shows as "$?".
std::string Utf8(std::u16string_view text) {
  std::string out;
  // A surrogate pair also gives two '?', since each char16_t is taken on its own.
  for (char16_t c : text) out += c < 0x80 ? char(c) : '?';
  return out;
}

TEST(SearchPanelRules, TheFirstCharacterOfTheSpecChoosesThePanel) {
  struct Case {
    std::u16string_view spec;
    TPanelKind kind;
    bool hidden;
    bool byHitCount;
  };
  // "*" gives Fulltext by hit count and "@" Fulltext without it. "$" gives Dict, "~" Token, "^"
  // Topic and "%" a shown Null panel. An empty spec gives a hidden Null panel, and any other first
  // character gives Key.
  const Case cases[] = {
      {u"*", TPanelKind::Fulltext, false, true},     {u"@pid", TPanelKind::Fulltext, false, false},
      {u"$entry", TPanelKind::Dict, false, false},   {u"~", TPanelKind::Token, false, false},
      {u"^topics", TPanelKind::Topic, false, false}, {u"%", TPanelKind::Null, false, false},
      {u"", TPanelKind::Null, true, false},          {u"id", TPanelKind::Key, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.spec));
    const TPanelChoice choice = ChooseSearchPanel(c.spec);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.hidden, c.hidden);
    EXPECT_EQ(choice.byHitCount, c.byHitCount);
  }
}

TEST(SearchPanelRules, PanelsAreNamedAfterTheirPageNumber) {
  EXPECT_EQ(SearchPanelName(1), u"thepanel1");
  EXPECT_EQ(SearchPanelName(15), u"thepanel15");
}

TEST(SearchPanelRules, MatchTypesReadAsStartAnywhereEndAndWhole) {
  struct Case {
    int type;
    bool begins, ends;
  };
  // Type 0 begins only, 1 neither (anywhere), 2 ends only, 3 both (whole word).
  const Case cases[] = {{0, true, false}, {1, false, false}, {2, false, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MatchFlags(c.type).begins, c.begins);
    EXPECT_EQ(MatchFlags(c.type).ends, c.ends);
  }
}

TEST(SearchPanelRules, AppendedTextJoinsADictionaryQueryAsAWordAndOthersAsItStands) {
  // A dictionary query gets a space between old and new text, but not when the old text is empty.
  EXPECT_EQ(AppendedQuery(u"a", u"b", true), u"a b");
  EXPECT_EQ(AppendedQuery(u"", u"b", true), u"b");
  EXPECT_EQ(AppendedQuery(u"a", u"b", false), u"ab");
}

TEST(SearchPanelRules, TheTopicPanelNeverOffersMoreThanFourMatchTypes) {
  const std::u16string list = u"Begins,Anywhere,Ends,Whole,Full text,By hits";
  EXPECT_EQ(MatchTypeCaptions(list, kTopicMatchTypes),
            (std::vector<std::u16string>{u"Begins", u"Anywhere", u"Ends", u"Whole"}));
  // A limit past the count keeps all six; text without a comma is one caption; an empty list
  // yields none, not one empty caption.
  EXPECT_EQ(MatchTypeCaptions(list, 99).size(), 6u);
  EXPECT_EQ(MatchTypeCaptions(u"Only", kTopicMatchTypes), std::vector<std::u16string>{u"Only"});
  EXPECT_TRUE(MatchTypeCaptions(u"", kTopicMatchTypes).empty());
}

TEST(SearchPanelRules, TheOutcomeSaysNotFoundWithoutMatchesElseCountsThem) {
  EXPECT_EQ(ListOutcome(0, 0, u"%d matches, %d hits", u"Not found"), u"Not found");
  EXPECT_EQ(ListOutcome(3, 12, u"%d matches, %d hits", u"Not found"), u"3 matches, 12 hits");
  EXPECT_EQ(HitOutcome(0, u"%d hits", u"Not found"), u"Not found");
  EXPECT_EQ(HitOutcome(7, u"%d hits", u"Not found"), u"7 hits");
}

TEST(SearchPanelRules, TheCaptionGivesTitleSecondsWithSevenDecimalsAndTheOutcome) {
  // Two spaces follow the title, the unit follows the seconds with no space, and one space comes
  // before the outcome.
  EXPECT_EQ(OutcomeCaption(u"Book", 0.25, u"seconds", u"7 hits"), u"Book  0.2500000seconds 7 hits");
  EXPECT_EQ(OutcomeCaption(u"Book", 12.0, u"s", u"Not found"), u"Book  12.0000000s Not found");
  const auto now = std::chrono::steady_clock::now();
  // An end reading earlier than the start counts as zero seconds, not a negative span.
  EXPECT_EQ(ElapsedSeconds(now, now - std::chrono::seconds(1)), 0.0);
  EXPECT_EQ(ElapsedSeconds(now, now + std::chrono::milliseconds(500)), 0.5);
}

}  // namespace
}  // namespace sorvane

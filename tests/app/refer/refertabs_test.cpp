#include "app/refer/refertabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/search/searchpanelrules.h"
#include "engine/vdb.h"
#include "engine/vdbpool.h"
#include "render/textformatter.h"
#include "tests/support/bookmaker.h"
#include "tests/support/tempfolder.h"

namespace sorvane {
namespace {

// Two books of the pool for the tabs to show.
class ReferTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    createdatabasepool();
    for (const char* name : {"a", "b"}) {
      const std::filesystem::path file = folder_ / (std::string(name) + ".vdb");
      bookwriter::makeBook(std::vector<std::u16string>{u"學而", u"為政"}, {}).writeTo(file);
      holds_.push_back(TBookRef::Open(file));
    }
  }
  void TearDown() override {
    holds_.clear();
    freedatabasepool();
  }
  TSorvaneDB* bookA() const { return holds_[0].get(); }
  TSorvaneDB* bookB() const { return holds_[1].get(); }

  // The six fixed tabs over book A, the text notes tab current, the dictionary tab shown or hidden.
  TReferTabs fixedTabs(bool dictionary = true) const {
    TReferTabs tabs;
    tabs.setOwnBook(bookA());
    tabs.setDictionaryShown(dictionary);
    for (int i = 0; i < TReferTabs::kFixedTabs; ++i) {
      const int index = tabs.AddTab(u"fixed", {.book = bookA(), .topLine = 1}, u"");
      tabs.tab(index).Kind = std::uint8_t(i < 5 ? i + 1 : 0);
    }
    tabs.Select(4);
    return tabs;
  }
  // Opens a tab from tab `from`, as a jump does; returns its index.
  static int openFrom(TReferTabs& tabs, int from, std::int32_t topLine, TSorvaneDB* book) {
    tabs.Select(from);
    return tabs.AddTab(u"jump", {.book = book, .topLine = topLine}, u"");
  }

  test::TempFolder folder_;
  std::vector<TBookRef> holds_;
};

TEST_F(ReferTabs, ATabKeepsWhatTheViewerShowedAndTheTabItWasOpenedFrom) {
  TReferTabs tabs = fixedTabs();
  const TViewerPlace place{
      .book = bookB(), .topLine = 40, .currentLine = 41, .lockFirst = 38, .lockLast = 60, .showHits = true};
  const int added =
      tabs.AddTab(u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", place, u"Book B");
  ASSERT_EQ(added, 6);
  EXPECT_EQ(tabs.current(), 6);
  const TTabData& t = tabs.tab(6);
  EXPECT_EQ(t.Caption.size(), TReferTabs::kMaxCaption);
  EXPECT_EQ(t.PrevIndex, 4);
  EXPECT_EQ(t.DbCaption, u"Book B");
  EXPECT_EQ(t.Database, bookB());
  EXPECT_EQ(t.TopLine, 40);
  EXPECT_EQ(t.CurrentLine, 41);
  EXPECT_EQ(t.LockFirst, 38);
  EXPECT_EQ(t.LockLast, 60);
  EXPECT_EQ(t.ShowHits, 1);

  // Left, the tab keeps where the viewer went meanwhile; entered, it remembers the tab left.
  tabs.Changing({.book = bookA(), .topLine = 7, .lockLast = -1});
  EXPECT_EQ(tabs.previous(), 6);
  tabs.Enter(0);
  EXPECT_EQ(tabs.tab(0).PrevIndex, 6);
  EXPECT_EQ(tabs.tab(6).Database, bookA());
  EXPECT_EQ(tabs.tab(6).TopLine, 7);
  EXPECT_EQ(tabs.tab(6).LockLast, -1);
  EXPECT_EQ(tabs.tab(6).ShowHits, 0);
  // A viewer without a book leaves the tab as it was.
  tabs.SaveTabState(6, {});
  EXPECT_EQ(tabs.tab(6).TopLine, 7);
}

// A tab holds its book: a book reached through a link stays open while a tab can show it again. The
// window's own book it leaves to the window.
TEST_F(ReferTabs, ATabHoldsItsBookUntilItCloses) {
  TReferTabs tabs = fixedTabs();
  EXPECT_EQ(tabs.tab(0).Database, bookA());
  EXPECT_FALSE(tabs.tab(0).Hold);
  const std::int32_t held = bookB()->refcount();
  const int jump = openFrom(tabs, 0, 12, bookB());
  EXPECT_EQ(bookB()->refcount(), held + 1);
  TReferTabs::TClosed closed = tabs.CloseTab(jump);
  ASSERT_EQ(closed.records.size(), 1u);
  EXPECT_EQ(bookB()->refcount(), held + 1);
  closed.records.clear();
  EXPECT_EQ(bookB()->refcount(), held);
}

TEST_F(ReferTabs, ClosingGoesBackToTheTabATabWasOpenedFrom) {
  struct TCase {
    const char* name;
    bool dictionary;
    std::function<void(TReferTabs&)> close;
    int current;
    int count;
    bool changed;
  };
  // Tabs 6, 7 and 8: 6 opened from tab 2, 7 from tab 6, 8 from tab 2; tab 8 current.
  const auto setUp = [this](bool dictionary) {
    TReferTabs tabs = fixedTabs(dictionary);
    openFrom(tabs, 2, 10, bookA());
    openFrom(tabs, 6, 20, bookA());
    openFrom(tabs, 2, 30, bookB());
    return tabs;
  };
  const TCase cases[] = {
      {"the current tab, back to the tab it came from", true, [](TReferTabs& t) { t.CloseTab(8); }, 2, 8,
       true},
      {"a fixed tab stays", true, [](TReferTabs& t) { t.CloseTab(3); }, 8, 9, false},
      {"another tab: the current one stays current", true, [](TReferTabs& t) { t.CloseTab(6); }, 7, 8, false},
      {"a tab whose tab of origin is gone: the one below it", true,
       [](TReferTabs& t) {
         t.Select(7);
         t.CloseTab(6);
         t.CloseTab(6);
       },
       5, 7, true},
      {"the same without a dictionary: past the hidden dictionary tab", false,
       [](TReferTabs& t) {
         t.Select(7);
         t.CloseTab(6);
         t.CloseTab(6);
       },
       4, 7, true},
      {"to the right from the menu of tab 3: every tab from 6 on", true,
       [](TReferTabs& t) { t.CloseFrom(3); }, 2, 6, true},
      {"to the right from tab 7: 7 and 8", true, [](TReferTabs& t) { t.CloseFrom(7); }, 6, 7, true},
      {"to the right of the current tab", true,
       [](TReferTabs& t) {
         t.Changing({});
         t.Enter(1);
         t.CloseFrom(6);
       },
       1, 6, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TReferTabs tabs = setUp(c.dictionary);
    c.close(tabs);
    EXPECT_EQ(tabs.current(), c.current);
    EXPECT_EQ(tabs.count(), c.count);
  }
  // What a close reports: the records, and whether the caller is to show another tab.
  TReferTabs tabs = setUp(true);
  EXPECT_TRUE(tabs.CloseTab(8).currentChanged);
  EXPECT_FALSE(tabs.CloseTab(6).currentChanged);
  EXPECT_TRUE(tabs.CloseTab(2).records.empty());
  EXPECT_TRUE(tabs.CloseFrom(9).records.empty());
  // Tab 7 moved down to 6; the tab it was opened from is gone.
  EXPECT_EQ(tabs.tab(6).PrevIndex, -1);
}

TEST_F(ReferTabs, SwitchingGoesAroundTheEndsAndPastAHiddenDictionaryTab) {
  struct TCase {
    int extraTabs;
    bool dictionary;
    int current;
    int prev;
    int next;
  };
  const TCase cases[] = {
      {2, true, 7, 6, 0},  // Ctrl+PageDown on the last tab goes to tab 0
      {2, true, 0, 7, 1},  {2, true, 4, 3, 5},  {2, false, 4, 3, 6},
      {2, false, 6, 4, 7}, {0, false, 4, 3, 0}, {0, false, 0, 4, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extraTabs << " extra tabs, dictionary " << c.dictionary << ", from "
                                    << c.current);
    TReferTabs tabs = fixedTabs(c.dictionary);
    for (int i = 0; i < c.extraTabs; ++i) openFrom(tabs, 0, 10 + i, bookA());
    tabs.Select(c.current);
    EXPECT_EQ(tabs.PrevTab(), c.prev);
    EXPECT_EQ(tabs.NextTab(), c.next);
  }
  TReferTabs none;
  EXPECT_EQ(none.NextTab(), -1);
}

// Message 1136 names a place, not a caption: a tab opened by a jump to the same place of the same book is
// taken again; the fixed tabs and the result tabs never are.
TEST_F(ReferTabs, AJumpTakesTheJumpTabOfTheSameBookAndTopLine) {
  TReferTabs tabs = fixedTabs();
  tabs.tab(5).TopLine = 40;  // the dictionary tab lists every line as well
  const int jump = openFrom(tabs, 0, 40, bookA());
  const int result = openFrom(tabs, 0, 50, bookA());
  tabs.tab(result).Kind = TTextFormatter::kSearchHits;
  struct TCase {
    const TSorvaneDB* book;
    std::int32_t topLine;
    int found;
  };
  const TCase cases[] = {{bookA(), 40, jump}, {bookB(), 40, -1}, {bookA(), 41, -1}, {bookA(), 50, -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.topLine);
    EXPECT_EQ(tabs.FindJumpTab(c.book, c.topLine), c.found);
  }
  tabs.tab(result).Text = u"學而";
  EXPECT_EQ(tabs.FindTextTab(u"學而", bookA()), result);
  EXPECT_EQ(tabs.FindTextTab(u"學而", bookB()), -1);
}

TEST(ReferHeights, TheSecondViewerOpensReadable) {
  struct TCase {
    int saved;
    int area;
    int height;
  };
  const TCase cases[] = {
      {250, 600, 250},                                    // as saved
      {15, 600, 300},                                     // too low to read in: half of the area
      {0, 600, 300},                                      // never saved, or saved while hidden
      {99, 600, 300},  {100, 600, 100}, {550, 600, 500},  // the main viewer keeps its least height
      {250, 150, 100},                                    // neither viewer goes below it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.saved << " in " << c.area);
    EXPECT_EQ(SecondViewerHeight(c.saved, c.area), c.height);
  }
}

// The match types of a dictionary look-up over the headwords 學, 學生, 大學 and 生: at the start, anywhere,
// at the end, the whole headword, and as a full-text query.
TEST(DictionaryLookUp, EachMatchTypeListsItsEntries) {
  test::TempFolder folder;
  bookwriter::BookOptions options;
  options.dictionary = true;
  bookwriter::makeBook({u"<TREE s=\"$詞條\" n=\"詞條\" />", u"<詞條 t=\"學\">學 learn</詞條>",
                        u"<詞條 t=\"學生\">學生 student</詞條>", u"<詞條 t=\"大學\">大學 university</詞條>",
                        u"<詞條 t=\"生\">生 life, student life</詞條>"},
                       options)
      .writeTo(folder / "d.vdb");
  const std::unique_ptr<TSorvaneDB> book = TSorvaneDB::Create(folder / "d.vdb");
  TTextFormatter formatter(*book);
  ASSERT_EQ(formatter.treeschemecount(), 1);
  TSearchScheme* scheme = DictionaryScheme({{formatter.treescheme(0), formatter.treescheme(0)->spec}});
  ASSERT_EQ(scheme, formatter.treescheme(0));
  struct TCase {
    std::int32_t matchType;
    std::u16string_view query;
    std::vector<std::int32_t> entries;  // occurrences of 詞條
  };
  const TCase cases[] = {
      {0, u"學", {1, 2}},      {1, u"學", {1, 2, 3}}, {2, u"學", {1, 3}}, {3, u"學", {1}},
      {4, u"student", {2, 4}}, {5, u"life", {4}},     {3, u"無", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.matchType);
    LookUpDictionary(*scheme, *book, c.matchType, c.query);
    std::vector<std::int32_t> entries;
    for (std::int32_t i = 0; i < scheme->results.getcount(); ++i)
      entries.push_back(scheme->results.get(i) & 0xFFFFFF);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
  }
  // A book with other schemes is looked up by its dictionary scheme; one without any has none.
  TSearchScheme other;
  EXPECT_EQ(DictionaryScheme({{&other, u"*"}, {scheme, u"$詞條"}}), scheme);
  EXPECT_EQ(DictionaryScheme({{&other, u"*"}}), &other);
  EXPECT_EQ(DictionaryScheme({}), nullptr);
}

}  // namespace
}  // namespace sorvane

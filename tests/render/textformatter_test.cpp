// Filling display slots, line navigation under filters, slot positions, the breadcrumb, export pages and the
// book's tree schemes.

#include "render/textformatter.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/search.h"
#include "engine/widestrings.h"
#include "tests/render/formatterbook.h"
#include "tests/support/tagwriter.h"

namespace sorvane {
namespace {

using test::filterbybookmarks;
using test::FormatterBook;
using test::numberedLines;
using test::rendered;
using test::u8;

// (Line, Run) of every filled slot.
std::vector<std::pair<std::int32_t, std::int32_t>> page(const TTextFormatter& formatter) {
  std::vector<std::pair<std::int32_t, std::int32_t>> slots;
  for (std::int32_t i = 0; i <= formatter.LastSlot(); ++i)
    slots.emplace_back(formatter.slot(i).Line, formatter.slot(i).Run);
  return slots;
}

using Page = std::vector<std::pair<std::int32_t, std::int32_t>>;
constexpr std::pair<std::int32_t, std::int32_t> kEnd{-1, -1};

TEST(FormatterFill, UnfilteredPagesShowEveryLineBeforeTheLastOne) {
  FormatterBook made(numberedLines(5));  // lines 0..4 shown, line 5 never
  TTextFormatter formatter(made.book());
  ASSERT_EQ(formatter.lockedlast(), 5);
  struct Case {
    std::int32_t top, count;
    bool backward;
    bool result;
    Page slots;
  };
  const std::vector<Case> cases = {
      {0, 10, false, true, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {2, 2, false, true, {{2, 1}, {3, 1}}},
      {4, 10, false, true, {{4, 1}}},
      {5, 3, false, true, {}},
      {0, 0, false, false, {kEnd}},
      {3, 10, true, false, {{3, 1}, {2, 1}, {1, 1}, {0, 1}, kEnd}},
      {2, 10, true, false, {{2, 1}, {1, 1}, {0, 1}, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.count << " " << c.backward);
    EXPECT_EQ(formatter.FillLines(c.top, c.count, c.backward), c.result);
    EXPECT_EQ(page(formatter), c.slots);
    EXPECT_EQ(formatter.filltop(), c.top);
  }
  formatter.FillLines(0, 10, false);
  EXPECT_EQ(formatter.lastline(), 3);
  formatter.setLastSlot(0);
  EXPECT_EQ(formatter.lastline(), 0);
}

// A header that claims more lines than the text holds does not make the page show lines that do not exist.
TEST(FormatterFill, TheLastLineComesFromTheHeaderBoundedByTheText) {
  for (const auto& [header, last] :
       std::vector<std::pair<std::uint32_t, std::int32_t>>{{100, 4}, {3, 2}, {0, -1}}) {
    SCOPED_TRACE(header);
    test::BookSetup setup;
    setup.headerLines = header;
    FormatterBook made(numberedLines(4), setup);
    TTextFormatter formatter(made.book());
    EXPECT_EQ(formatter.lockedlast(), last);
    formatter.FillLines(0, 100, false);
    EXPECT_EQ(formatter.LastSlot(), std::max(last - 1, -1));
  }
}

TEST(FormatterFill, AHitFilterWithoutASearchGivesAnEmptyPage) {
  FormatterBook made(numberedLines(4));
  TTextFormatter formatter(made.book());
  formatter.setExcerptMode(true);
  formatter.setFilterMode(TTextFormatter::kSearchHits);
  EXPECT_FALSE(formatter.FillLines(0, 10, false));
  EXPECT_EQ(page(formatter), Page{kEnd});
  EXPECT_EQ(formatter.slot(0).Text, u"<EOF/>");
}

TEST(FormatterFill, FilteredPagesWithContextAndRuns) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> bookmarks;
    std::int32_t context;
    Page slots;
  };
  // The heading slot (Line = Run = the first line shown) comes first; a gap of one hidden line is shown as
  // that line, longer gaps as runs.
  const std::vector<Case> cases = {
      {"runs", {3, 5, 9}, 0, {{3, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 3}, {9, 1}, kEnd}},
      {"shared context", {3, 5}, 1, {{3, 3}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, kEnd}},
      {"context near the top", {2}, 3, {{2, 2}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, kEnd}},
      {"context near the end", {15}, 3, {{15, 15}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, kEnd}},
      {"one line with context", {2}, 1, {{2, 2}, {1, 1}, {2, 1}, {3, 1}, kEnd}},
  };
  FormatterBook made(numberedLines(17));  // lines 0..16 shown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTextFormatter formatter(made.book());
    filterbybookmarks(formatter, c.bookmarks);
    formatter.setExcerptLines(c.context);
    EXPECT_FALSE(formatter.FillLines(0, 100, false));
    EXPECT_EQ(page(formatter), c.slots);
    // Outside the hit filter the heading run has no sequence; a run has its entry's number.
    EXPECT_EQ(formatter.slot(0).Seq, 0);
    if (c.context == 0) {
      EXPECT_EQ(formatter.slot(2).Seq, 2);
      EXPECT_EQ(formatter.slot(4).Seq, 3);
    }
  }
}

// Backwards, a page with context lines goes on from each line the filter let through.
TEST(FormatterFill, ABackwardPageWithContextReachesTheTop) {
  FormatterBook made(numberedLines(30));
  TTextFormatter formatter(made.book());
  filterbybookmarks(formatter, {5, 10});
  formatter.setExcerptLines(1);
  EXPECT_FALSE(formatter.FillLines(20, 50, true));
  EXPECT_EQ(page(formatter),
            (Page{{10, 10}, {9, 1}, {10, 1}, {11, 1}, {9, 4}, {4, 1}, {5, 1}, {6, 1}, kEnd}));
}

TEST(FormatterFill, APageNeverPassesTheLastSlot) {
  test::BookSetup setup;
  setup.options.blockSize = 4096;
  FormatterBook made(numberedLines(9000), setup);
  TTextFormatter formatter(made.book());
  EXPECT_TRUE(formatter.FillLines(10, 9000, false));
  EXPECT_EQ(formatter.LastSlot(), TTextFormatter::kSlotCount - 1);
  EXPECT_EQ(formatter.slot(8191).Line, 8201);
  EXPECT_EQ(u8(rendered(formatter, 8191)), "行1");
  // Context lines run past the count asked for, but not past the slots.
  std::vector<std::int32_t> every;
  for (std::int32_t line = 0; line < 9000; line += 4) every.push_back(line);
  filterbybookmarks(formatter, every);
  formatter.setExcerptLines(3);
  EXPECT_TRUE(formatter.FillLines(0, 8192, false));
  EXPECT_EQ(formatter.LastSlot(), TTextFormatter::kSlotCount - 1);
  EXPECT_EQ(u8(rendered(formatter, 8191)), u8(made.book().text().getline(formatter.slot(8191).Line, 0)));
}

// Hits filter the lines: a hit on a line's last token belongs to that line in both directions, and after the
// last hit there is no further line.
TEST(FormatterNavigation, TheHitFilterStepsFromHitLineToHitLine) {
  FormatterBook made({u"<書>x</書>", u"甲乙", u"丙丁", u"戊乙", u"己庚", u"乙辛", u"丙", u""});
  TTextFormatter formatter(made.book());
  TSearchScheme scheme;
  TSearch& search = scheme.search;
  search.execute(made.book(), u"乙");
  formatter.setactivescheme(&scheme);
  formatter.setExcerptMode(true);
  formatter.setFilterMode(TTextFormatter::kSearchHits);
  const std::vector<std::pair<std::int32_t, std::int32_t>> next = {{0, 1}, {1, 3},  {2, 3},
                                                                   {3, 5}, {5, -1}, {6, -1}};
  const std::vector<std::pair<std::int32_t, std::int32_t>> previous = {{6, 5}, {5, 3},  {4, 3}, {3, 1},
                                                                       {2, 1}, {1, -1}, {0, -1}};
  for (const auto& [line, expected] : next) {
    SCOPED_TRACE(testing::Message() << "next " << line);
    std::int32_t index = -7;
    EXPECT_EQ(formatter.NextVisibleLine(index, line), expected);
  }
  for (const auto& [line, expected] : previous) {
    SCOPED_TRACE(testing::Message() << "previous " << line);
    std::int32_t index = -7;
    EXPECT_EQ(formatter.PrevVisibleLine(index, line), expected);
    if (expected >= 0) {
      EXPECT_EQ(search.currentvalue(), made.voffOf(u"乙", expected == 1 ? 0 : expected == 3 ? 1 : 2));
    }
  }
  EXPECT_EQ(formatter.firsthitline(), 1);
  // A page of the hit lines.
  EXPECT_FALSE(formatter.FillLines(0, 20, false));
  EXPECT_EQ(page(formatter), (Page{{1, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, kEnd}));
  EXPECT_EQ(formatter.slot(0).Seq, 1);

  // Without a filter every line is visible; without a search there is no first hit.
  formatter.setExcerptMode(false);
  std::int32_t index = 0;
  EXPECT_EQ(formatter.NextVisibleLine(index, 5), 6);
  EXPECT_EQ(formatter.PrevVisibleLine(index, 0), -1);
  formatter.setactivescheme(nullptr);
  EXPECT_EQ(formatter.firsthitline(), 0);
}

// A slot's Voff is 1 + the voff of the first token of its line's text; slotvoff adds the leading tags that
// take positions.
TEST(FormatterSlots, SlotPositions) {
  FormatterBook made({u"甲乙", u"<p><_x><HL>丙</HL></_x></p>", u"  丁", u"戊", u""});
  TTextFormatter formatter(made.book());
  formatter.FillLines(0, 10, false);
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> cases = {
      {0, made.voffOf(u"甲"), made.voffOf(u"甲")},
      {1, made.voffOf(u"<p>"), made.voffOf(u"丙")},
      {2, made.voffOf(u"\r\n  "), made.voffOf(u"\r\n  ")},
      {3, made.voffOf(u"戊"), made.voffOf(u"戊")},
  };
  for (const auto& [slot, first, afterTags] : cases) {
    SCOPED_TRACE(slot);
    formatter.RenderSlot(slot);
    SCOPED_TRACE(u8(formatter.slot(slot).Text));
    EXPECT_EQ(formatter.slot(slot).Voff, first + 1);
    EXPECT_EQ(formatter.slotvoff(slot), afterTags + 1);
  }
  for (std::int32_t outside : {-1, 4, 8191}) EXPECT_EQ(formatter.slotvoff(outside), 0);
}

class FormatterBreadcrumb : public ::testing::Test {
 protected:
  FormatterBreadcrumb()
      : made_({u"<TREE s=\"*\" n=\"目錄\" t=\"部,首.\"/>序",
               u"<部 t=\"卷一上下左右前後\"><首 t=\"靜夜思　其一\">甲", u"乙", u"</首><首 t=\"其二．上\">丙",
               u"</首></部>", u""}),
        formatter_(made_.book()) {}
  std::u16string crumb(std::int32_t line, std::int32_t width, bool force) {
    std::u16string out = u"unchanged";
    formatter_.getparentstr(line, width, out, force);
    return out;
  }
  FormatterBook made_;
  TTextFormatter formatter_;
};

TEST_F(FormatterBreadcrumb, CaptionsOfTheAncestorsOuterFirst) {
  EXPECT_EQ(u8(crumb(1, 100, false)), "卷一上下左右前後,靜夜思 其一");
  EXPECT_EQ(formatter_.ancestors().size(), 2u);
  EXPECT_EQ(formatter_.ancestors()[1], made_.book().tagref(u"首", 1));
  // The same innermost section: the caller keeps what it shows, unless forced.
  EXPECT_EQ(u8(crumb(2, 100, false)), "");
  EXPECT_EQ(u8(crumb(2, 100, true)), "卷一上下左右前後,靜夜思 其一");
  // A line that opens a section belongs to it.
  EXPECT_EQ(u8(crumb(3, 100, false)), "卷一上下左右前後,其二.上");
  // Too long: each caption is cut at its first word, or after six characters.
  EXPECT_EQ(u8(crumb(2, 10, false)), "卷一上下左右...,靜夜思");
  // Before any section.
  EXPECT_EQ(u8(crumb(0, 100, false)), " ");
  EXPECT_EQ(formatter_.ancestors().size(), 2u);
}

TEST(FormatterExport, PagesForAnExporter) {
  FormatterBook made(numberedLines(6));
  TTextFormatter formatter(made.book());
  TWideStringList list;
  const auto items = [&] {
    std::vector<std::pair<std::string, std::intptr_t>> out;
    for (int i = 0; i < list.GetCount(); ++i) out.emplace_back(u8(list.Get(i)), list.GetObject(i));
    return out;
  };
  // As many lines as asked for; the page goes on after them.
  std::int32_t line = 0;
  formatter.setExportMode(true);
  EXPECT_TRUE(formatter.ExportLines(line, list, false, 3));
  EXPECT_EQ(items(),
            (std::vector<std::pair<std::string, std::intptr_t>>{{"  行0", 0}, {"  行1", 1}, {"  行2", 2}}));
  EXPECT_EQ(line, 2);
  // A short book: every line and nothing more.
  line = 3;
  formatter.setExportMode(false);
  EXPECT_FALSE(formatter.ExportLines(line, list, false, 10));
  EXPECT_EQ(items(),
            (std::vector<std::pair<std::string, std::intptr_t>>{{"行3", 3}, {"行4", 4}, {"行5", 5}}));
  EXPECT_EQ(line, 5);

  // A cut page that would end on a collapsed run leaves it to the next export. The slot after the cut is
  // only looked at, never rendered: with 2 lines no run is (MergeCount counts the runs rendered).
  filterbybookmarks(formatter, {1, 5});
  const struct {
    std::int32_t count;
    std::vector<std::pair<std::string, std::intptr_t>> items;
    std::int32_t line;
    std::int32_t runs;
  } cases[] = {
      {2, {{"行1", 1}, {"行1", 1}}, 1, 0},  // the page's heading: line 1 is a run of one line
      {3, {{"行1", 1}, {"行1", 1}}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    formatter.setMergeCount(0);
    line = 0;
    EXPECT_TRUE(formatter.ExportLines(line, list, false, c.count));
    EXPECT_EQ(items(), c.items);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(formatter.MergeCount(), c.runs);
  }
}

// The tree schemes: one per contents-tree definition, in order, at most 15.
TEST(FormatterTreeSchemes, EachDefinitionGivesAScheme) {
  const std::u16string defs =
      u"<TREE s=\"$首\" n=\"詩題\" o=\"作者,朝代\"/><TREE s=\"*\" n=\"目錄\" t=\"部,首.\" p=\"部\"/>"
      u"<TREE s=\"^地名\" n=\"地名\"/><TREE s=\"%\" n=\"連結\"/><TREE s=\"@id\" n=\"鍵\"/>"
      u"<TREE s=\"~tok\" n=\"詞\"/><TREE s=\"$PN.id=p2\" n=\"頁\"/><TREE s=\"$id=p2\" n=\"值\"/>";
  const std::vector<std::u16string> lines = {defs,
                                             u"<部 t=\"卷一\"><首 t=\"靜夜思\" 作者=\"李白\"><PN id=p1>甲",
                                             u"</首><首 t=\"春望\"><PN id=p2>乙</首></部>",
                                             u"<部 t=\"卷二\"><首 t=\"月\"><PN id=p2>丙</首></部>", u""};
  test::BookSetup setup;
  setup.extra = [](bookwriter::BookWriter& writer) {
    writer.addSection(u"topics", bookwriter::directoryImage(
                                     {{u"地名", bookwriter::topicTable({{u"長安", {1}}, {u"洛陽", {2}}})}}));
  };
  FormatterBook made(lines, setup);
  TSorvaneDB& book = made.book();
  const bookwriter::TagIndex index(made.layout());
  TTextFormatter formatter(book);
  ASSERT_EQ(formatter.treeschemecount(), 8);
  EXPECT_EQ(formatter.treescheme(8), nullptr);
  for (std::int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(formatter.treescheme(i)->ref, book.tagref(u"TREE", i + 1));
    EXPECT_EQ(formatter.treescheme(i)->search.book(), &book);
  }
  const auto starts = [](TSearchScheme& scheme) {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < scheme.rangeids.getcount(); ++i) ids.push_back(scheme.rangeids.get(i));
    return std::make_pair(ids, hitvalues(scheme.rangestarts));
  };
  const auto occurrences = [&](std::u16string tag, std::vector<std::int32_t> ns) {
    std::vector<std::int32_t> refs, voffs;
    for (std::int32_t n : ns) {
      refs.push_back(book.tagref(tag, n));
      voffs.push_back(index.occurrence(tag, n).start);
    }
    return std::make_pair(refs, voffs);
  };

  TTreeScheme& titles = *formatter.treescheme(0);
  EXPECT_EQ(u8(titles.caption), "詩題");
  EXPECT_EQ(u8(titles.spec), "$首");
  EXPECT_EQ(u8(titles.search.schemetag), "首");
  EXPECT_EQ(u8(titles.attributenames.CommaText()), "作者,朝代");
  EXPECT_EQ(u8(titles.rangetag), "首");
  EXPECT_EQ(starts(titles), occurrences(u"首", {1, 2, 3}));
  titles.query = u"春";
  titles.matchentries(false, false, 10);
  ASSERT_EQ(titles.results.getcount(), 1);
  EXPECT_EQ(titles.results.get(0), book.tagref(u"首", 2));

  TTreeScheme& contents = *formatter.treescheme(1);
  EXPECT_EQ(u8(contents.secondtext), "部,首.");
  EXPECT_EQ(contents.rangeids.getcount(), 0);
  EXPECT_EQ(u8(contents.rangetag), "部");
  ASSERT_NE(contents.ownranges, nullptr);
  EXPECT_EQ(hitvalues(*contents.ownranges), occurrences(u"部", {1, 2}).second);

  EXPECT_EQ(u8(formatter.treescheme(2)->search.topicname), "地名");
  EXPECT_EQ(formatter.treescheme(2)->search.topictable.count(), 2);
  EXPECT_TRUE(formatter.treescheme(3)->linklist);
  EXPECT_EQ(u8(formatter.treescheme(4)->search.nametext()), "id");
  EXPECT_EQ(u8(formatter.treescheme(5)->search.nametext()), "tok");
  EXPECT_EQ(starts(*formatter.treescheme(6)), occurrences(u"PN", {1, 2, 3}));
  EXPECT_EQ(starts(*formatter.treescheme(7)), occurrences(u"PN", {2, 3}));
}

TEST(FormatterTreeSchemes, AtMostFifteenAndTheChineseNameToo) {
  std::u16string defs;
  for (int k = 0; k < 16; ++k)
    defs += u"<樹 s=\"*\" n=\"目" + std::u16string(1, char16_t(u'a' + k)) + u"\"/>";
  FormatterBook made({defs, u"甲", u""});
  TTextFormatter formatter(made.book());
  EXPECT_EQ(formatter.treeschemecount(), 15);
  EXPECT_EQ(u8(formatter.treescheme(14)->caption), "目o");

  FormatterBook none({u"甲", u""});
  EXPECT_EQ(TTextFormatter(none.book()).treeschemecount(), 0);
}

}  // namespace
}  // namespace sorvane

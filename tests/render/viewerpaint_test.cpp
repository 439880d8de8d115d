// The viewer's page: the top line, slots laid out in order, the hit table and the hit tests.

#include <gtest/gtest.h>

#include <QScrollBar>
#include <set>

#include "render/textviewer.h"
#include "tests/render/viewerfixture.h"

namespace sorvane {
namespace {

using test::plainlines;
using test::ViewerFixture;

// Constructing the fixture lays the page out once. Slot 0 sits at kFirstSlotTop, and each later
// slot lies lower than the one above it. Each later slot's Line is one more than the Line of the
// slot above it.
TEST(ViewerPage, SlotsAreLaidOutDownThePageInLineOrder) {
  ViewerFixture f(plainlines(8));
  ASSERT_GT(f.viewer.slotcount(), 3);
  EXPECT_EQ(f.slot(0).Position, TTextViewer::kFirstSlotTop);
  for (std::int32_t i = 1; i < f.viewer.slotcount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(f.slot(i).Position, f.slot(i - 1).Position);
    EXPECT_EQ(f.slot(i).Line, f.slot(i - 1).Line + 1);
  }
  // The book's last text line (7) is shown: the page does not drop the last filled slot.
  EXPECT_EQ(f.slot(f.viewer.slotcount() - 1).Line, 8);
  // By this point the host has recorded exactly one content-change message.
  EXPECT_EQ(f.host.of(WM_CONTENTCHANGE).size(), 1u);
}

TEST(ViewerPage, GolineKeepsToTheLockedRange) {
  ViewerFixture f(plainlines(8));
  // Host calls are counted before the repeated goline, so that the later comparison can show the
  // call changed nothing the host sees.
  const std::size_t changes = f.host.calls.size();
  f.viewer.goline(0);
  EXPECT_EQ(f.viewer.topline(), 1);
  f.viewer.goline(1);  // the same line, not forced
  EXPECT_EQ(f.host.calls.size(), changes);
  f.viewer.goline(500);  // the last page: the book fits on one
  EXPECT_EQ(f.viewer.topline(), 1);
  EXPECT_EQ(f.slot(f.viewer.slotcount() - 1).Line, f.formatter().lockedlast() - 1);
  EXPECT_EQ(f.viewer.scrollbar()->value(), 1 - f.formatter().lockedfirst());
  f.viewer.goline(-1);
  EXPECT_EQ(f.viewer.topline(), -1);
  EXPECT_EQ(f.viewer.scrollbar()->value(), 0);
  EXPECT_EQ(f.viewer.scrollbar()->maximum(), 0);
  EXPECT_EQ(f.viewer.slotcount(), 1);
}

// Text passed to goline becomes the Text of the only slot, in place of the book's lines.
TEST(ViewerPage, APageTextReplacesThePage) {
  ViewerFixture f(plainlines(8));
  f.viewer.goline(2, true, u"替代");
  EXPECT_EQ(f.viewer.slotcount(), 1);
  EXPECT_EQ(f.slot(0).Text, u"替代");
}

// For each of the first four slots, a point on its first token maps back to that slot. It also
// maps to the voff that pagevoff gives for 行 with the slot's Line minus one.
TEST(ViewerPage, APointOnATokenGivesItsVoff) {
  ViewerFixture f(plainlines(8));
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QPoint at = f.firsttokenof(i);
    const std::int32_t line = f.slot(i).Line;
    EXPECT_EQ(f.viewer.slotatpoint(at.x(), at.y()), i);
    EXPECT_EQ(f.viewer.voffatpoint(at.x(), at.y()), f.pagevoff(u"行", line - 1));
  }
  // x = 2 lies in the left margin, where no hit rectangle lies, so -1 comes back. A y far below
  // the page falls to the last slot.
  EXPECT_EQ(f.viewer.voffatpoint(2, f.slot(0).Position + 2), -1);  // the margin holds no token
  EXPECT_EQ(f.viewer.slotatpoint(5, 100000), f.viewer.slotcount() - 1);
}

// The expected voffs come from pagevoff of each character, so the test follows whatever cost the
// tags between them carry. The hit table keeps one entry per character plus an end entry one past
// the last token's voff.
TEST(ViewerPage, TagsCountInTheVoffsOfTheTokensAfterThem) {
  ViewerFixture f({u"書", u"甲<b>乙</b>丙<_x>丁</_x>", u""});
  // This hit test lays slot 0 out and fills the hit table; only that side effect is needed here.
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  ASSERT_EQ(f.viewer.hitcount(), 4);
  const std::vector<std::int32_t> expected{f.pagevoff(u"甲"), f.pagevoff(u"乙"), f.pagevoff(u"丙"),
                                           f.pagevoff(u"丁")};
  for (std::int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(f.viewer.hitvoff(k), expected[std::size_t(k)]);
  }
  EXPECT_EQ(f.viewer.hitvoff(4), expected[3] + 1);  // the end entry
}

// Without wrap, a 200-character line stays on one row that runs past pagewidth. With wrap on, slot
// 1 moves down by more than two single rows, and every hit rectangle ends inside the page.
TEST(ViewerPage, WrapStartsNewRowsOnlyWhenOn) {
  std::u16string longline;
  for (int i = 0; i < 200; ++i) longline += u"長";
  ViewerFixture f({u"書", longline, u"次", u""});
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  EXPECT_GT(f.viewer.hitrect(f.viewer.hitcount() - 1).right, f.viewer.pagewidth());
  // onerow is slot 0's height while it is one row; it is the yardstick for the wrapped case.
  const std::int32_t onerow = f.slot(1).Position - f.slot(0).Position;
  f.viewer.setWrap(true);
  f.viewer.forcerepaint();
  EXPECT_GT(f.slot(1).Position - f.slot(0).Position, 2 * onerow);
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  for (std::int32_t k = 0; k < f.viewer.hitcount(); ++k)
    ASSERT_LE(f.viewer.hitrect(k).right, f.viewer.pagewidth());
}

// A text note's label stands right of the page's widest row; where the rows fill the page (wrapped text) it
// keeps to the page's right edge, so that it can be read, and it never starts left of the text.
TEST(ViewerPage, ATextNoteLabelCanBeReadOnAWrappedPage) {
  std::u16string longline;
  for (int i = 0; i < 200; ++i) longline += u"長";
  struct Case {
    const char* what;
    bool wrap;
    std::u16string note;
  };
  const std::vector<Case> cases = {
      {"a short page", false, u"註"},
      {"a wrapped page", true, u"註"},
      {"a note wider than the page", true, std::u16string(100, u'註')},
  };
  // Each case paints the page and scans slot 0's row at y for the label's pure red background.
  // More than five red pixels show the label is drawn. The first red pixel may not lie left of
  // kParagraphStart. Unwrapped, it must lie right of pagewidest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerFixture f({u"書", u"短行", c.wrap ? longline : u"次", u""});
    f.viewer.setWrap(c.wrap);
    f.textnotes.setsorted(true);
    // Text colour black, background pure red (0x00BBGGRR).
    f.textnotes.AddObject(1, std::make_unique<TNote>(TNote{0x0000FF, c.note, 0, 1}));
    f.viewer.forcerepaint();
    const QImage& page = f.viewer.page();
    const int y = f.slot(0).Position + 2;
    int red = 0, first = page.width();
    for (int x = 0; x < page.width(); ++x) {
      if (page.pixelColor(x, y) != QColor(255, 0, 0)) continue;
      ++red;
      first = std::min(first, x);
    }
    EXPECT_GT(red, 5) << "the label's background shows";
    EXPECT_GE(first, TTextViewer::kParagraphStart);
    if (!c.wrap) {
      EXPECT_GT(first, f.viewer.pagewidest());
    }
  }
}

// Two wrapped lines are tested: 60 copies of "service" joined by spaces, and an 80-W word wider
// than the page between two short words. Either way, the tokens must spread over at least three
// distinct row tops.
TEST(ViewerPage, AWrappedWordThatDoesNotFitTheRowStartsTheNext) {
  std::u16string words, giant(80, u'W');
  for (int i = 0; i < 60; ++i) words += u"service ";
  // Drops the trailing space, so the line ends on a word.
  words.pop_back();
  const struct Case {
    const char* name;
    std::u16string text;
  } cases[] = {{"words", words}, {"a word wider than the page", u"文字 " + giant + u" service"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerFixture f({u"書", c.text, u""});
    f.viewer.setWrap(true);
    f.viewer.forcerepaint();
    f.viewer.voffatpoint(25, f.slot(0).Position + 2);
    std::set<std::int32_t> rows;
    for (std::int32_t k = 0; k < f.viewer.hitcount(); ++k) {
      SCOPED_TRACE(k);
      const TTextViewer::THitRect& r = f.viewer.hitrect(k);
      rows.insert(r.top);
      // Only a row's first token may run past the edge.
      if (r.left != TTextViewer::kParagraphStart) {
        EXPECT_LE(r.right, f.viewer.pagewidth());
      }
    }
    EXPECT_GE(rows.size(), 3u);
  }
}

// A paragraph of 5000 one-letter words outgrows the hit table, which stops filled to exactly
// kMaxHits.
TEST(ViewerPage, AParagraphBeyondTheHitTableKeepsItsFirstTokens) {
  std::u16string huge;
  for (int i = 0; i < 5000; ++i) huge += u"a ";
  huge.pop_back();
  ViewerFixture f({u"書", huge, u""});
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  EXPECT_EQ(f.viewer.hitcount(), TTextViewer::kMaxHits);
}

// The formatter's first two slot texts are set directly, and filllinetexts rebuilds the viewer's
// slots. An <HL> is put in front of the first viewer slot only when that text's first tag is a
// </HL> that the text before did not open.
TEST(ViewerPage, AClosingTagAtThePageTopIsOpenedAgain) {
  ViewerFixture f(plainlines(8));
  struct Case {
    const char16_t* before;
    const char16_t* first;
    bool inserted;
  } cases[] = {
      {u"", u"</HL>甲", true},
      {u"<HL n=\"FF\">乙", u"</HL>甲", false},  // opened on the slot above
      {u"", u"乙</HL>", true},                  // text before the first tag does not matter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::u8(c.first));
    f.formatter().slot(0).Text = std::u16string(c.before) + u"丁";
    f.formatter().slot(1).Text = c.first;
    f.viewer.filllinetexts();
    EXPECT_EQ(f.slot(0).Text.starts_with(u"<HL>"), c.inserted);
  }
}

// In vertical mode, slot i's column lies at pagewidth minus its Position. For example, pagewidth
// 600 and Position 40 give a probe at x 558, two pixels inside the column. Within a column, the
// second token sits below the first at the same left edge. Each column ends at or left of the
// previous column's left edge.
TEST(ViewerPage, VerticalTextRunsDownInColumnsFromRightToLeft) {
  ViewerFixture f(plainlines(8));
  f.viewer.setVertical(true);
  f.viewer.forcerepaint();
  ASSERT_GT(f.viewer.slotcount(), 2);
  std::int32_t previousleft = f.viewer.pagewidth();
  for (std::int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::int32_t x = f.viewer.pagewidth() - f.slot(i).Position - 2;
    const std::int32_t voff = f.viewer.voffatpoint(x, TTextViewer::kParagraphStart + 2);
    EXPECT_EQ(voff, f.pagevoff(u"行", f.slot(i).Line - 1));
    const TTextViewer::THitRect first = f.viewer.hitrect(0), second = f.viewer.hitrect(1);
    EXPECT_EQ(first.left, second.left);
    EXPECT_GT(second.top, first.top);
    EXPECT_LE(first.right, previousleft);
    previousleft = first.left;
  }
}

// 0x2014 becomes 0x2500 with false and 0x2502 with true. 0x300C becomes 0xFE41 only with true, and
// comes back unchanged with false.
TEST(ViewerPage, RotatedPunctuation) {
  EXPECT_EQ(TTextViewer::IsRotatedPunct(0x2014, false), 0x2500);
  EXPECT_EQ(TTextViewer::IsRotatedPunct(0x2014, true), 0x2502);
  EXPECT_EQ(TTextViewer::IsRotatedPunct(0x300C, true), 0xFE41);
  EXPECT_EQ(TTextViewer::IsRotatedPunct(0x300C, false), 0x300C);
}

}  // namespace
}  // namespace sorvane

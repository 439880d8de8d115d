// Tags met while the viewer lays a page out: links recorded for the mouse, alignment, highlights, styles
// and voffs that tags carry.

#include <gtest/gtest.h>

#include <QMenu>

#include "engine/textcodec.h"
#include "engine/widestrings.h"
#include "render/textviewer.h"
#include "tests/render/viewerfixture.h"

namespace sorvane {
namespace {

using test::plainlines;
using test::ViewerFixture;

// Shows the texts as the page's slots, as they are, and paints the page.
void showtexts(ViewerFixture& f, const std::vector<std::u16string>& texts) {
  // Slot i gets Voff 100·(i+1), so the slots start at voffs 100, 200 and 300; the link and hit
  // voffs below are read against these bases.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    f.formatter().slot(std::int32_t(i)).Text = texts[i];
    f.formatter().slot(std::int32_t(i)).Voff = 100 * std::int32_t(i + 1);
  }
  f.viewer.invalidatepage();
}

// The first link opens and closes in slot 0, giving start 101 and end 103 from base 100. The
// second opens at the start of slot 1 (base 200) and closes in slot 2 (base 300). It is recorded
// once, with end 301 and userlink set.
TEST(ViewerTags, LinksAreRecordedAtTheirClosingTagEvenInALaterSlot) {
  ViewerFixture f(plainlines(6));
  showtexts(f, {u"甲<LINK i=\"a\">乙丙</LINK>丁", u"<LINK userlink=\"url\" l=\"x\">戊", u"己</LINK>庚"});
  ASSERT_EQ(f.viewer.linkcount(), 2);
  const TTextViewer::TPageLink& first = f.viewer.link(0);
  EXPECT_EQ(first.start, 101);
  EXPECT_EQ(first.end, 103);
  EXPECT_EQ(GetAttribute(first.tag, u"i"), u"a");
  EXPECT_FALSE(first.userlink);
  const TTextViewer::TPageLink& second = f.viewer.link(1);
  EXPECT_EQ(second.start, 200);
  EXPECT_EQ(second.end, 301);
  EXPECT_TRUE(second.userlink);
  // A hit test lays a slot out again without recording its links twice.
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  EXPECT_EQ(f.viewer.linkcount(), 2);
}

// A <PR> with no recognised a attribute gives alignment 0 and indents the first token past
// kParagraphStart. An a of 中 gives 2 and Right gives 1, each pushing the first token more than 100
// pixels right of the indented place. A b attribute is ignored.
TEST(ViewerTags, ParagraphAlignmentMovesTheLastRowAndItsHitRectangles) {
  ViewerFixture f(plainlines(6));
  struct Case {
    const char16_t* text;
    std::int32_t alignment;
  } cases[] = {
      {u"<PR>甲乙", 0}, {u"<PR a=\"中\">甲乙", 2}, {u"<PR a=\"Right\">甲乙", 1}, {u"<PR b=\"中\">甲乙", 0}};
  std::int32_t indented = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(test::u8(c.text));
    showtexts(f, {c.text});
    f.viewer.voffatpoint(25, f.slot(0).Position + 2);
    EXPECT_EQ(f.viewer.alignment(), c.alignment);
    const std::int32_t left = f.viewer.hitrect(0).left;
    if (c.alignment == 0) {
      EXPECT_GT(left, TTextViewer::kParagraphStart);  // indented by two ideographic spaces
      indented = left;
    } else {
      EXPECT_GT(left, indented + 100);
    }
  }
  // Lower-case right is accepted too. The check ties the last token's right edge to pagewidth less
  // that token's width.
  showtexts(f, {u"<PR a=\"right\">甲乙"});
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  const TTextViewer::THitRect& last = f.viewer.hitrect(1);
  EXPECT_EQ(last.right, f.viewer.pagewidth() - (last.right - last.left));
}

// An HL with an empty n keeps the white background. With n FF0000 read as 0x00BBGGRR, the
// background is pure blue. A page opening with </HL> brings white back.
TEST(ViewerTags, HighlightsRestoreTheBackground) {
  ViewerFixture f(plainlines(6));
  showtexts(f, {u"甲<HL n=\"\">乙</HL>"});
  EXPECT_EQ(f.viewer.background(), QColor(Qt::white));
  showtexts(f, {u"甲<HL n=\"FF0000\">乙"});  // blue in the high byte
  EXPECT_EQ(f.viewer.background(), QColor(0, 0, 0xFF));
  showtexts(f, {u"</HL>甲"});
  EXPECT_EQ(f.viewer.background(), QColor(Qt::white));
}

// Worked from base 100: <x> costs 4, so 甲 is at 104. 甲 costs 1 and <x v="12"> costs 4 plus 12, so
// 乙 is at 121. The private <_y> costs 0, so 丙 is at 122. 丙 costs 1 and <b v="x"> costs 4 with
// nothing added, so 丁 is at 127.
TEST(ViewerTags, TagsAdvanceTheVoffByTheirCostAndTheirV) {
  ViewerFixture f(plainlines(6));
  showtexts(f, {u"<x>甲<x v=\"12\">乙<_y>丙<b v=\"x\">丁"});
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  ASSERT_EQ(f.viewer.hitcount(), 4);
  EXPECT_EQ(f.viewer.hitvoff(0), 104);
  EXPECT_EQ(f.viewer.hitvoff(1), 121);  // 105 + 4 + 12
  EXPECT_EQ(f.viewer.hitvoff(2), 122);  // a private tag costs nothing
  EXPECT_EQ(f.viewer.hitvoff(3), 127);  // a v that is no number adds nothing
}

// The style list defines big, so 乙 inside <big> gets a taller rectangle than 甲. 丙 after </big>
// returns to the base height. The self-closed <big/> leaves 丁 at the base height, and the stack
// ends empty.
TEST(ViewerTags, StyleTagsChangeTheFontOfTheirRun) {
  TWideStringList styles;
  styles.Add(u"big=,2,0");
  ViewerFixture f(plainlines(6));
  f.viewer.setStyleList(&styles);
  f.viewer.loadfont(12, 0, u"");
  showtexts(f, {u"甲<big>乙</big>丙<big/>丁"});
  f.viewer.voffatpoint(25, f.slot(0).Position + 2);
  const auto height = [&](int k) { return f.viewer.hitrect(k).bottom - f.viewer.hitrect(k).top; };
  EXPECT_GT(height(1), height(0));
  EXPECT_EQ(height(2), height(0));
  EXPECT_EQ(height(3), height(0));  // an empty element opens no run
  EXPECT_EQ(f.viewer.stylestack().depth(), 0);
}

// <BOLD> sets bold on style 0, and a page that opens with </BOLD> clears it.
TEST(ViewerTags, BoldChangesTheCurrentStyle) {
  ViewerFixture f(plainlines(6));
  showtexts(f, {u"<BOLD>甲"});
  EXPECT_TRUE(f.viewer.style(0).normal.bold());
  showtexts(f, {u"</BOLD>甲"});
  EXPECT_FALSE(f.viewer.style(0).normal.bold());
}

TEST(ViewerTags, PagesThatOtherBooksLinkToGetAMarkAndABackLinkMenu) {
  ViewerFixture f(plainlines(6));
  test::BookSetup setup;
  setup.options.identifier = "other";
  setup.file = "other.vdb";
  const std::u16string target = utf8ToUtf16(f.made.book().identifier()) + u"?p12";
  test::FormatterBook other({u"書", u"<參 i=\"" + target + u"\">甲</參>", u"乙", u""}, setup);
  f.made.book().addreferencedbook(&other.book());
  showtexts(f, {u"<PN n=\"p12\"/>甲", u"<PN n=\"p13\"/>乙"});
  ASSERT_EQ(f.viewer.pagemarkcount(), 1);
  EXPECT_EQ(f.viewer.pagemark(0).value, u"p12");
  QMenu menu;
  f.viewer.setBacklinkPopup(&menu);
  f.viewer.buildbacklink(u"p12");
  ASSERT_EQ(menu.actions().size(), 1);
  QMenu* books = menu.actions()[0]->menu();
  ASSERT_NE(books, nullptr);
  ASSERT_EQ(books->actions().size(), 1);
  books->actions()[0]->trigger();
  EXPECT_EQ(f.viewer.book(), &other.book());
  EXPECT_EQ(f.viewer.hotline(), 1);
  // other is destroyed before f, since locals go in reverse order, so the viewer is pointed back
  // at the fixture's book first.
  f.viewer.setdoc(f.made.book());  // the other book goes first
}

}  // namespace
}  // namespace sorvane

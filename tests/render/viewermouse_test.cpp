// The pointer on the page and what takes the selection out: selections and their anchor, links, the
// bookmark margin, the messages to the book window, copies with their limits, and user links.

#include <gtest/gtest.h>

#include "engine/notes.h"
#include "render/textviewer.h"
#include "tests/render/viewerfixture.h"

namespace sorvane {
namespace {

using test::HostCall;
using test::plainlines;
using test::ViewerFixture;

// These are the flags of a plain left press. Tests below OR them with kShift or kCtrl.
constexpr int kLeft = TTextViewer::kLeft;

// Collects each text handed to the clipboard callback, in order, so a test can read what copytext
// or copyExcerpt produced.
struct Copied {
  std::vector<std::u16string> texts;
  void attach(TTextViewer& viewer) {
    viewer.setClipboard([this](std::u16string_view text) { texts.emplace_back(text); });
  }
};

// A centre point of the token with that page voff in the slot.
QPoint pointof(ViewerFixture& f, std::int32_t slot, std::int32_t voff) {
  // Hit-tests just past the paragraph start inside the slot's row, which fills the viewer's hit
  // list for that row. The loop then looks for the token with the wanted voff.
  f.viewer.voffatpoint(TTextViewer::kParagraphStart + 1, f.slot(slot).Position + 1);
  for (std::int32_t k = 0; k < f.viewer.hitcount(); ++k) {
    if (f.viewer.hitvoff(k) != voff) continue;
    const TTextViewer::THitRect& r = f.viewer.hitrect(k);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The failure is recorded, but the test goes on with the point (0, 0).
  ADD_FAILURE() << "no token at " << voff;
  return {};
}

std::vector<std::u16string> prose() {
  return {u"書", u"甲乙丙丁戊己庚辛壬癸子丑", u"寅卯辰巳", u"午未申酉", u""};
}

TEST(ViewerMouse, APressSetsTheAnchorAndAShiftPressExtendsFromIt) {
  ViewerFixture f(prose());
  const std::int32_t jia = f.pagevoff(u"甲"), ding = f.pagevoff(u"丁");
  const QPoint a = pointof(f, 0, jia), d = pointof(f, 0, ding);
  // A plain press sets both the anchor and the selection start at the pressed token.
  f.viewer.PaintBoxMouseDown(Qt::LeftButton, kLeft, a.x(), a.y());
  EXPECT_EQ(f.viewer.anchor(), jia);
  EXPECT_EQ(f.viewer.selectionstart(), jia);
  f.viewer.PaintBoxMouseUp(Qt::LeftButton, 0, a.x(), a.y());
  // Clears the record so that only the shift press and its release are counted.
  f.host.calls.clear();
  // kShift keeps the anchor from the first press and moves only the selection end, which gives 甲
  // to 丁.
  f.viewer.PaintBoxMouseDown(Qt::LeftButton, kLeft | TTextViewer::kShift, d.x(), d.y());
  EXPECT_EQ(f.viewer.selectionstart(), jia);
  EXPECT_EQ(f.viewer.selectionend(), ding);
  // Releasing inside a short selection asks for the dictionary.
  f.viewer.PaintBoxMouseUp(Qt::LeftButton, 0, d.x(), d.y());
  EXPECT_EQ(f.host.of(WM_AUTODICT).size(), 1u);
  // The dictionary request carries the viewer that asked.
  EXPECT_EQ(f.host.autodictviewer, &f.viewer);
}

TEST(ViewerMouse, ALeftPressOnALinkFollowsItAndLeavesNoAnchor) {
  ViewerFixture f({u"書", u"<節 id=\"a\">甲</節>乙", u"丙", u"丁", u""});
  // Overwrites a laid-out slot's text to put a link on the page. invalidatepage makes the viewer
  // build its links again from that text.
  f.formatter().slot(1).Text = u"<LINK i=\"a\">丙</LINK>";
  f.viewer.invalidatepage();
  ASSERT_EQ(f.viewer.linkcount(), 1);
  const QPoint at = pointof(f, 1, f.slot(1).Voff);
  f.viewer.PaintBoxMouseDown(Qt::LeftButton, kLeft, at.x(), at.y());
  EXPECT_EQ(f.viewer.anchor(), -1);
  EXPECT_EQ(f.viewer.hotline(), 1);
  EXPECT_EQ(f.host.of(WM_CREATETAB).size(), 1u);
}

TEST(ViewerMouse, TheMarginTogglesOrEditsTheBookmarkOfTheLine) {
  ViewerFixture f(prose());
  // x = 5 lies in the bookmark margin, and y falls inside the row of slot 1.
  const std::int32_t y = f.slot(1).Position + 2;
  f.viewer.PaintBoxMouseDown(Qt::LeftButton, kLeft, 5, y);
  f.viewer.PaintBoxMouseDown(Qt::RightButton, TTextViewer::kRight, 5, y);
  f.viewer.PaintBoxMouseDown(Qt::LeftButton, kLeft | TTextViewer::kCtrl, 5, y);
  // A plain left press toggles the bookmark, while a right press and a ctrl left press both edit
  // it.
  EXPECT_EQ(f.host.of(WM_TOGGLEBOOKMARK), (std::vector<HostCall>{{WM_TOGGLEBOOKMARK, "", 1}}));
  EXPECT_EQ(f.host.of(WM_EDITBOOKMARK),
            (std::vector<HostCall>{{WM_EDITBOOKMARK, "", 1}, {WM_EDITBOOKMARK, "", 1}}));
}

TEST(ViewerMouse, ADoubleClickAsksForTheTreeNodeOfTheLine) {
  ViewerFixture f(prose());
  const QPoint at = pointof(f, 2, f.pagevoff(u"午"));
  // The move records the token under the pointer. The double click then sends that slot's voff,
  // not a line number.
  f.viewer.PaintBoxMouseMove(0, at.x(), at.y());
  f.viewer.PaintBoxDblClick();
  EXPECT_EQ(f.host.of(WM_GOTREENODE),
            (std::vector<HostCall>{{WM_GOTREENODE, "", f.formatter().slotvoff(2)}}));
}

TEST(ViewerMouse, CtrlOverALinkShowsItsTarget) {
  ViewerFixture f(prose());
  f.formatter().slot(0).Text = u"<LINK n=\"3\" l=\"http://a.b/\">甲</LINK>";
  f.viewer.invalidatepage();
  const QPoint at = pointof(f, 0, f.slot(0).Voff);
  f.viewer.PaintBoxMouseMove(0, at.x(), at.y());
  EXPECT_TRUE(f.host.of(WM_SETSTATUS).empty());
  // Only with kCtrl held does the move post the link's l attribute as status text.
  f.viewer.PaintBoxMouseMove(TTextViewer::kCtrl, at.x(), at.y());
  EXPECT_EQ(f.host.of(WM_SETSTATUS), (std::vector<HostCall>{{WM_SETSTATUS, "http://a.b/", 0}}));
}

TEST(ViewerSelection, TheFirstNineCharactersGoToTheSearchBox) {
  ViewerFixture f(prose());
  const std::int32_t jia = f.pagevoff(u"甲");
  // Selects twelve positions from 甲, but only the first nine characters are sent. An empty prefix
  // replaces the search text, and a prefix such as "+" is put in front and appended.
  f.viewer.setselection(jia, jia + 12);
  f.viewer.selectiontofind(u"");
  f.viewer.selectiontofind(u"+");
  EXPECT_EQ(f.host.of(WM_REPLACETOFIND),
            (std::vector<HostCall>{{WM_REPLACETOFIND, "甲乙丙丁戊己庚辛壬", 0}}));
  EXPECT_EQ(f.host.of(WM_APPENDTOFIND), (std::vector<HostCall>{{WM_APPENDTOFIND, "+甲乙丙丁戊己庚辛壬", 0}}));
}

TEST(ViewerSelection, CutTextEndsEveryLineWithALineBreak) {
  ViewerFixture f(prose());
  f.viewer.setselection(f.pagevoff(u"子"), f.pagevoff(u"未"));
  std::u16string text;
  ASSERT_TRUE(f.viewer.selectedtext(100, true, text));
  EXPECT_EQ(test::u8(text), "子丑\r\n寅卯辰巳\r\n午\r\n");
  f.viewer.clearselection();
  EXPECT_FALSE(f.viewer.hasselection());
  EXPECT_FALSE(f.viewer.selectedtext(100, true, text));
}

TEST(ViewerSelection, CopiesAreCutAtTheirLimitWithAWarning) {
  std::vector<std::u16string> lines{u"書"};
  const std::u16string row(200, u'文');
  // Each row holds 200 of the same character, so the copied length can be counted by 文 alone.
  for (int i = 0; i < 170; ++i) lines.push_back(row);
  lines.push_back(u"");
  ViewerFixture f(lines);
  Copied copied;
  copied.attach(f.viewer);
  const std::int32_t start = f.pagevoff(u"文");
  struct Case {
    std::int32_t length;
    bool warned;
  } cases[] = {{TTextViewer::kCopyLimit, false}, {TTextViewer::kCopyLimit + 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    f.host.calls.clear();
    copied.texts.clear();
    f.viewer.setselection(start, start + c.length);
    f.viewer.copytext();
    ASSERT_EQ(copied.texts.size(), 1u);
    // Each line break between two lines takes one position of the selection.
    const std::u16string& text = copied.texts[0];
    const auto breaks = std::count(text.begin(), text.end(), u'\n');
    // The break after the last copied line takes no position of the selection, hence the -1.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'文') + breaks - 1, TTextViewer::kCopyLimit);
    EXPECT_EQ(f.host.of(0).size(), c.warned ? 1u : 0u);
  }
}

TEST(ViewerSelection, AnExcerptWithoutACitationTemplateIsTheTextAlone) {
  ViewerFixture f(prose());
  Copied copied;
  copied.attach(f.viewer);
  f.viewer.setselection(f.pagevoff(u"乙"), f.pagevoff(u"丁"));
  f.viewer.copyExcerpt();
  // The selection ends before 丁, so only 乙丙 is copied.
  EXPECT_EQ(copied.texts, (std::vector<std::u16string>{u"乙丙"}));
}

TEST(ViewerUserLinks, TheAddLinkDialogEditsOrDeletesTheLink) {
  ViewerFixture f(prose());
  const std::int32_t bing = f.pagevoff(u"丙");
  auto note = std::make_unique<TNote>();
  note->Length = 2;
  note->Text = u"a";
  // The notes are keyed by the book's voff, one less than the page's, so bing - 1 puts the link on
  // 丙. Length 2 covers 丙丁, and Text is the target.
  f.userlinks.AddObject(bing - 1, std::move(note));
  // Repainting builds the page's links again, so the new note appears as a link marked userlink.
  f.viewer.forcerepaint();
  ASSERT_EQ(f.viewer.linkcount(), 1);
  ASSERT_TRUE(f.viewer.link(0).userlink);
  const QPoint at = pointof(f, 0, bing);
  // The dialog answer 1 with target "b" rewrites the link's Text. Later, answer 3 deletes the
  // link.
  f.host.edituserlinkresult = 1;
  f.host.newlinktarget = u"b";
  f.viewer.PaintBoxMouseDown(Qt::RightButton, TTextViewer::kRight, at.x(), at.y());
  // The dialog is recorded as message -3, with the linked text 丙丁.
  EXPECT_EQ(f.host.of(-3), (std::vector<HostCall>{{-3, "丙丁", 0}}));
  EXPECT_EQ(f.userlinks.getnote(0)->Text, u"b");
  f.viewer.setImportedNotes(true);
  f.viewer.PaintBoxMouseDown(Qt::RightButton, TTextViewer::kRight, at.x(), at.y());
  // With imported notes set, a right press opens no link dialog and shows one message box instead.
  EXPECT_EQ(f.host.of(-3).size(), 1u);
  EXPECT_EQ(f.host.of(0).size(), 1u);  // the "viewnote" box
  f.viewer.setImportedNotes(false);
  f.host.edituserlinkresult = 3;
  f.viewer.PaintBoxMouseDown(Qt::RightButton, TTextViewer::kRight, at.x(), at.y());
  // Deleting removes the note from the list and its link from the page at once.
  EXPECT_EQ(f.userlinks.getcount(), 0);
  EXPECT_EQ(f.viewer.linkcount(), 0);
}

}  // namespace
}  // namespace sorvane
